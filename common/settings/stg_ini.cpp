// The private INI engine: profile-function wrappers with section-name
// normalisation, the 8-bit INI image reader, the section writer and the
// splice that rewrites a file with one section first.
//
// Reads and writes any INI file it is given (settings, model, flags and
// user-code INI files, restore files). The splice writes a new file beside
// the old one and renames it over it, after removing the copies that killed
// rewrites of the same file left; it takes the settings mutex (which writers
// of settings hold already), as does each edit of a guarded file (below).
// The other functions take no lock.
//
// The settings files the driver keeps at names of its own in a folder every
// user may write (StgUnlinkSettingsFile notes each) are never handed to the
// profile functions, which open a name as CreateFileW does and so follow a
// link laid there after any check: a link could then be written through
// with the rights of whoever runs the driver (the spooler, an
// administrator). They are read from a handle opened on the name itself
// (FILE_FLAG_OPEN_REPARSE_POINT) that must be a plain file of one name, and
// parsed here as the profile functions parse; each write builds the whole
// new file in memory, writes it to a new copy made beside the name and
// renames that over the name, which replaces a link rather than following
// it. Only 8-bit files in the ANSI code page are read this way (the files
// the driver makes); the bytes a write does not change are kept.

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "model/mdl_build.h"
#include "option/opt_park.h"
#include "option/option.h"
#include "settings/settings.h"
#include "wcrt.h"
#include "windows.h"

namespace {

using WideText = std::basic_string<WCHAR>;

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
char fold(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The first n bytes of a and b are equal without regard to ASCII case.
bool same_bytes_no_case(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// A normalised copy of a section name, cut to INI_SECTION_NAME_CCH characters.
struct SectionCopy {
    WCHAR text[INI_SECTION_NAME_CCH + 1];
    const WCHAR* get(const WCHAR* name) {
        if (name == nullptr) return nullptr;
        lstrcpynW(text, name, static_cast<int>(INI_SECTION_NAME_CCH + 1));
        return StgNormaliseSectionName(text);
    }
};

// A GlobalAlloc block holding text in the ANSI code page, or null (memory).
// *outLength (may be null) := its length without the terminator.
char* to_ansi(const WCHAR* text, DWORD* outLength) {
    if (text == nullptr) text = TEXT("");
    int needed = WideCharToMultiByte(GetACP(), 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed < 1) needed = 1;
    char* out = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(needed)));
    if (out == nullptr) return nullptr;
    MdlWideToAnsi(out, text, needed);
    if (outLength != nullptr) *outLength = static_cast<DWORD>(std::strlen(out));
    return out;
}

bool holds_line_break(const WCHAR* text) {
    for (; text != nullptr && *text != 0; ++text)
        if (*text == TEXT('\r') || *text == TEXT('\n')) return true;
    return false;
}

// Appends `count` text parts to buffer at *position when they and a zero byte fit.
struct TextPart {
    const char* bytes;
    DWORD length;
};
BOOL append_parts(DWORD* position, char* buffer, DWORD capacity, const TextPart* parts, size_t count) {
    if (*position >= capacity) return FALSE;
    DWORD total = 0;
    for (size_t i = 0; i < count; ++i) {
        if (parts[i].length > capacity) return FALSE;
        total += parts[i].length;
        if (total > capacity) return FALSE;
    }
    if (total >= capacity - *position) return FALSE;  // keeps room for the zero byte
    char* at = buffer + *position;
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(at, parts[i].bytes, parts[i].length);
        at += parts[i].length;
    }
    *at = '\0';
    *position += total;
    return TRUE;
}

// The byte offset of the next line start after `pos` in a zero-terminated
// section text (the zero byte itself when the line has no LF).
DWORD next_line(const char* section, DWORD pos) {
    while (section[pos] != '\0' && section[pos] != '\n') ++pos;
    return section[pos] == '\n' ? pos + 1 : pos;
}

// Copies the default (or "") into dst, at most dstSize - 1 characters.
DWORD copy_default(WCHAR* dst, DWORD dstSize, const WCHAR* defaultValue) {
    lstrcpynW(dst, defaultValue != nullptr ? defaultValue : TEXT(""), static_cast<int>(dstSize));
    return static_cast<DWORD>(lstrlenW(dst));
}

// Writes all bytes to the handle; false on a failed or short write.
bool write_all(HANDLE file, const char* bytes, DWORD length) {
    return length == 0 || StgWriteFileBytes(file, bytes, length) == static_cast<int32_t>(length);
}

// ---------------------------------------------------------------- the splice's new copy
//
// The new copy of a file is written beside it as "<leaf>.~<8 hex digits>.tmp"
// and renamed over it. A rewrite killed before the rename leaves its copy
// behind; the next rewrite of the same file removes every name of that form
// first (under the settings mutex, so no live rewrite's copy is among them).

constexpr WCHAR kTempMark[] = TEXT(".~");
constexpr WCHAR kTempExtension[] = TEXT(".tmp");
constexpr int kTempDigits = 8;
constexpr int kTempSuffixCch = 2 + kTempDigits + 4;  // ".~" digits ".tmp"
// Names tried before the new copy gives up (they are taken only by copies
// that could not be removed).
constexpr DWORD kTempAttempts = 64;

bool is_hex_digit(WCHAR c) { return (c >= TEXT('0') && c <= TEXT('9')) || (c >= TEXT('a') && c <= TEXT('f')) || (c >= TEXT('A') && c <= TEXT('F')); }

// Whether name is leaf followed by one or more temp suffixes (without regard
// to case): a copy of the file, or a copy of one of its copies, which a
// rewrite of a file's own new copy leaves when it is killed.
bool is_temp_copy_of(const WCHAR* name, const WCHAR* leaf, int leafCch) {
    const int nameCch = lstrlenW(name);
    if (nameCch <= leafCch || (nameCch - leafCch) % kTempSuffixCch != 0 ||
        _wcsnicmp(name, leaf, static_cast<size_t>(leafCch)) != 0)
        return false;
    for (const WCHAR* suffix = name + leafCch; *suffix != 0; suffix += kTempSuffixCch) {
        if (suffix[0] != kTempMark[0] || suffix[1] != kTempMark[1]) return false;
        for (int i = 0; i < kTempDigits; ++i)
            if (!is_hex_digit(suffix[2 + i])) return false;
        if (_wcsnicmp(suffix + 2 + kTempDigits, kTempExtension, 4) != 0) return false;
    }
    return true;
}

// Deletes the copies left by killed rewrites of folder\leaf. Directories and
// names of any other form are left alone. The caller has checked that the
// folder, the leaf and a temp suffix fit MAX_PATH.
void remove_stale_copies(const WCHAR* folder, const WCHAR* leaf) {
    const int leafCch = lstrlenW(leaf);
    WCHAR pattern[MAX_PATH];
    swprintf_s(pattern, MAX_PATH, TEXT("%s\\%s%s*%s"), folder, leaf, kTempMark, kTempExtension);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        if (!is_temp_copy_of(found.cFileName, leaf, leafCch)) continue;
        WCHAR path[MAX_PATH];
        swprintf_s(path, MAX_PATH, TEXT("%s\\%s"), folder, found.cFileName);
        DeleteFileW(path);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

// Splits file into its folder (without the last "\\", MAX_PATH in folder)
// and the offset of its leaf. ERROR_INVALID_NAME without a folder or leaf,
// ERROR_FILENAME_EXCED_RANGE when a new copy's name would not fit MAX_PATH.
DWORD split_for_copy(const WCHAR* file, WCHAR* folder, int* leaf) {
    const int fileCch = lstrlenW(file);
    int cut = fileCch;
    while (cut > 0 && file[cut - 1] != TEXT('\\')) --cut;
    if (cut < 2 || cut >= fileCch || cut >= static_cast<int>(MAX_PATH)) return ERROR_INVALID_NAME;
    if (fileCch + kTempSuffixCch >= static_cast<int>(MAX_PATH)) return ERROR_FILENAME_EXCED_RANGE;
    lstrcpynW(folder, file, cut);
    *leaf = cut;
    return ERROR_SUCCESS;
}

// Creates the new copy of folder\leaf under a name of its own; its path goes
// to temp (MAX_PATH). INVALID_HANDLE_VALUE with the error in *error on
// failure (temp then empty). The caller has checked the length as for
// remove_stale_copies.
HANDLE create_temp_copy(const WCHAR* folder, const WCHAR* leaf, WCHAR* temp, DWORD* error, bool durable = true) {
    temp[0] = 0;
    *error = ERROR_FILE_EXISTS;
    DWORD unique = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (DWORD attempt = 0; attempt < kTempAttempts; ++attempt, ++unique) {
        WCHAR path[MAX_PATH];
        swprintf_s(path, MAX_PATH, TEXT("%s\\%s%s%08X%s"), folder, leaf, kTempMark, static_cast<unsigned>(unique),
                   kTempExtension);
        HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | (durable ? FILE_FLAG_WRITE_THROUGH : 0), nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            lstrcpynW(temp, path, MAX_PATH);
            return h;
        }
        *error = GetLastError();
        if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}


// ---------------------------------------------------------------- guarded settings files

// The names noted by StgUnlinkSettingsFile (full paths, compared without
// case). A few per process: the settings INI of each folder and the
// user-code INI.
constexpr size_t kGuardedNames = 16;
std::mutex g_guardLock;  // the names
std::vector<WideText> g_guarded;
std::mutex g_editLock;  // one read-modify-write of a guarded file at a time in this process

bool same_text_no_case(const WCHAR* a, int aCch, const WCHAR* b, int bCch) {
    return CompareStringOrdinal(a, aCch, b, bCch, TRUE) == CSTR_EQUAL;
}

bool is_guarded(const WCHAR* file) {
    if (file == nullptr || file[0] == 0) return false;
    std::lock_guard<std::mutex> guard(g_guardLock);
    for (const WideText& name : g_guarded)
        if (same_text_no_case(name.c_str(), static_cast<int>(name.size()), file, -1)) return true;
    return false;
}

void note_guarded(const WCHAR* file) {
    if (is_guarded(file) || lstrlenW(file) >= static_cast<int>(MAX_PATH)) return;
    std::lock_guard<std::mutex> guard(g_guardLock);
    if (g_guarded.size() >= kGuardedNames) g_guarded.erase(g_guarded.begin());
    g_guarded.emplace_back(file);
}

// Largest guarded file read; a bigger one is refused as unreadable.
constexpr DWORD kGuardedFileLimit = 16u << 20;

enum class PlainRead {
    Read,      // *bytes holds the file
    Missing,   // nothing at the name
    NotPlain,  // a link, junction, folder or second name: never read
    Failed,    // a plain file that could not be read (last error set)
};

// The bytes of the plain file of one name at file, read from a handle on the
// name itself.
PlainRead read_plain(const WCHAR* file, std::string* bytes) {
    bytes->clear();
    HANDLE h = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return PlainRead::Missing;
        // A link that cannot be opened as itself is still no plain file.
        const DWORD attributes = GetFileAttributesW(file);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return PlainRead::NotPlain;
        SetLastError(error);
        return PlainRead::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    PlainRead result = PlainRead::Failed;
    if (!GetFileInformationByHandle(h, &info)) {
        result = PlainRead::Failed;
    } else if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
               info.nNumberOfLinks != 1) {
        result = PlainRead::NotPlain;
    } else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > kGuardedFileLimit) {
        SetLastError(ERROR_FILE_INVALID);
    } else {
        bytes->resize(info.nFileSizeLow);
        DWORD done = 0;
        result = PlainRead::Read;
        // The file may have changed size since: what a read gives is taken.
        while (done < bytes->size()) {
            const int32_t got = StgReadFileBytes(h, bytes->data() + done, static_cast<DWORD>(bytes->size() - done));
            if (got < 0) {
                result = PlainRead::Failed;
                break;
            }
            if (got == 0) break;
            done += static_cast<DWORD>(got);
        }
        bytes->resize(done);
    }
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (result == PlainRead::Failed) SetLastError(error != ERROR_SUCCESS ? error : ERROR_READ_FAULT);
    return result;
}

// The parsed file: each line's byte range and what the profile functions
// make of it.
enum class LineKind { Blank, Comment, Section, Entry };
struct IniLine {
    size_t begin = 0;  // first byte
    size_t end = 0;    // after the text, before the line end
    size_t next = 0;   // after the line end
    LineKind kind = LineKind::Blank;
    bool equals = false;
    WideText name;    // section name, key, or a line without "=", trimmed
    WideText stored;  // the value trimmed, quotes kept
    WideText value;   // the value trimmed and unquoted
};
struct IniText {
    std::string raw;
    std::string eol = "\r\n";  // for new lines: the file's first line end
    std::vector<IniLine> lines;
};

bool is_blank(WCHAR c) { return c == TEXT(' ') || c == TEXT('\t'); }

WideText trimmed(const WideText& s, size_t begin, size_t end) {
    while (begin < end && is_blank(s[begin])) ++begin;
    while (end > begin && is_blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// The bytes in the ANSI code page as UTF-16; a NUL ends the text.
WideText decode_ansi(const char* bytes, size_t count) {
    WideText out;
    if (count == 0 || count > 0x7FFFFFFF) return out;
    out.resize(count);
    const int got = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), out.data(), static_cast<int>(count));
    if (got > 0) out.resize(static_cast<size_t>(got));
    else out.assign(count, TEXT('?'));
    const size_t nul = out.find(TEXT('\0'));
    if (nul != WideText::npos) out.resize(nul);
    return out;
}

std::string encode_ansi(const WideText& text) {
    std::string out;
    if (text.empty() || text.size() > 0x3FFFFFFF) return out;
    const int need =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (need <= 0) return out;
    out.resize(static_cast<size_t>(need));
    const int got = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), need,
                                        nullptr, nullptr);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

// line := blanks ( ";" comment | "[" name [ "]" rest ] | key [ "=" value ] ) blanks
void parse_line(const WideText& text, IniLine* line) {
    size_t b = 0;
    while (b < text.size() && is_blank(text[b])) ++b;
    if (b == text.size()) return;
    if (text[b] == TEXT(';')) {
        line->kind = LineKind::Comment;
        return;
    }
    if (text[b] == TEXT('[')) {
        line->kind = LineKind::Section;
        size_t close = text.find(TEXT(']'), b + 1);
        if (close == WideText::npos) close = text.size();
        line->name = trimmed(text, b + 1, close);
        return;
    }
    line->kind = LineKind::Entry;
    const size_t eq = text.find(TEXT('='), b);
    if (eq == WideText::npos) {
        line->name = trimmed(text, b, text.size());
        return;
    }
    line->equals = true;
    line->name = trimmed(text, b, eq);
    line->stored = trimmed(text, eq + 1, text.size());
    line->value = line->stored;
    const WideText& v = line->stored;
    if (v.size() >= 2 && (v[0] == TEXT('"') || v[0] == TEXT('\'')) && v.back() == v[0])
        line->value = v.substr(1, v.size() - 2);
}

// Splits the bytes into lines (CR LF, LF or a lone CR end one) and parses
// each.
void parse_text(IniText* t) {
    const std::string& raw = t->raw;
    bool eolChosen = false;
    size_t pos = 0;
    while (pos < raw.size()) {
        IniLine line;
        line.begin = pos;
        size_t end = pos;
        while (end < raw.size() && raw[end] != '\r' && raw[end] != '\n') ++end;
        line.end = end;
        size_t next = end;
        if (next < raw.size()) {
            const bool cr = raw[next] == '\r';
            ++next;
            if (cr && next < raw.size() && raw[next] == '\n') ++next;
            if (!eolChosen) {
                t->eol = next - end == 2 ? "\r\n" : (cr ? "\r" : "\n");
                eolChosen = true;
            }
        }
        line.next = next;
        parse_line(decode_ansi(raw.data() + line.begin, line.end - line.begin), &line);
        t->lines.push_back(std::move(line));
        pos = next;
    }
}

// A name as the file's bytes can hold it: through the code page both ways,
// as a write stores it.
WideText stored_form(const WCHAR* name) {
    WideText s(name);
    const std::string bytes = encode_ansi(s);
    WideText back = decode_ansi(bytes.data(), bytes.size());
    return back.empty() ? s : back;
}

bool same_name(const WideText& a, const WideText& b) {
    return same_text_no_case(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
}

// The first section named name: its header line and the line after its
// last (lines.size() when none found: *header then lines.size() too).
void find_section(const IniText& t, const WCHAR* name, size_t* header, size_t* end) {
    *header = *end = t.lines.size();
    const WideText wanted = stored_form(name);
    for (size_t i = 0; i < t.lines.size(); ++i) {
        if (t.lines[i].kind != LineKind::Section) continue;
        if (*header < t.lines.size()) {
            *end = i;
            return;
        }
        if (same_name(t.lines[i].name, wanted)) *header = i;
    }
}

// The first "key=" line of the section, or lines.size().
size_t find_key(const IniText& t, size_t header, size_t end, const WCHAR* key) {
    const WideText wanted = stored_form(key);
    for (size_t i = header + 1; i < end; ++i)
        if (t.lines[i].kind == LineKind::Entry && t.lines[i].equals && same_name(t.lines[i].name, wanted)) return i;
    return t.lines.size();
}

// Reads and parses a guarded file for a query: a missing file, or a name
// that is no plain file, reads as empty (false).
bool load_guarded(const WCHAR* file, IniText* t) {
    if (read_plain(file, &t->raw) != PlainRead::Read) {
        t->raw.clear();
        return false;
    }
    parse_text(t);
    return true;
}

// RtlUnicodeStringToInteger with base 0, as GetPrivateProfileIntW converts.
UINT profile_int(const WideText& s) {
    size_t i = 0;
    while (i < s.size() && (is_blank(s[i]) || s[i] == TEXT('\r') || s[i] == TEXT('\n'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == TEXT('-') || s[i] == TEXT('+'))) negative = s[i++] == TEXT('-');
    unsigned base = 10;
    if (i + 1 < s.size() && s[i] == TEXT('0')) {
        const WCHAR c = s[i + 1];
        if (c == TEXT('x')) base = 16;
        else if (c == TEXT('o')) base = 8;
        else if (c == TEXT('b')) base = 2;
        if (base != 10) i += 2;
    }
    UINT value = 0;
    for (; i < s.size(); ++i) {
        const WCHAR c = s[i];
        unsigned digit = 99;
        if (c >= TEXT('0') && c <= TEXT('9')) digit = static_cast<unsigned>(c - TEXT('0'));
        else if (c >= TEXT('a') && c <= TEXT('f')) digit = static_cast<unsigned>(c - TEXT('a') + 10);
        else if (c >= TEXT('A') && c <= TEXT('F')) digit = static_cast<unsigned>(c - TEXT('A') + 10);
        if (digit >= base) break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

// Copies a result into dst (size characters) as the profile functions do:
// a value is cut to size - 1 characters (size - 1 answered); a list of
// NUL-ended items keeps its double NUL and is cut to size - 2.
DWORD copy_out(const WideText& text, bool list, WCHAR* dst, DWORD size) {
    if (dst == nullptr || size == 0) return 0;
    const size_t n = text.size();
    if (!list) {
        const size_t take = n < size ? n : size - 1;
        std::memcpy(dst, text.data(), take * sizeof(WCHAR));
        dst[take] = 0;
        SetLastError(n < size ? ERROR_SUCCESS : ERROR_MORE_DATA);
        return static_cast<DWORD>(take);
    }
    if (n + 1 <= size) {
        std::memcpy(dst, text.data(), n * sizeof(WCHAR));
        dst[n] = 0;
        if (n == 0 && size >= 2) dst[1] = 0;
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(n);
    }
    SetLastError(ERROR_MORE_DATA);
    for (DWORD i = 0; i < size; ++i) dst[i] = 0;
    if (size < 3) return 0;
    std::memcpy(dst, text.data(), (size - 2) * sizeof(WCHAR));
    return size - 2;
}

enum class Query { Value, SectionNames, KeyNames, SectionLines };

// The text a query of a guarded file answers; *found when the key (or, for
// the lists, the section or file) is there.
WideText query_guarded(Query kind, const WCHAR* section, const WCHAR* key, const WCHAR* file, bool* found) {
    *found = false;
    WideText out;
    IniText t;
    const bool read = load_guarded(file, &t);
    if (kind == Query::SectionNames) {
        *found = read;
        for (const IniLine& line : t.lines) {
            if (line.kind != LineKind::Section) continue;
            out += line.name;
            out += TEXT('\0');
        }
        return out;
    }
    size_t header = 0;
    size_t end = 0;
    find_section(t, section, &header, &end);
    if (header >= t.lines.size()) return out;
    if (kind == Query::Value) {
        const size_t at = find_key(t, header, end, key);
        if (at < t.lines.size()) {
            *found = true;
            out = t.lines[at].value;
        }
        return out;
    }
    *found = true;
    for (size_t i = header + 1; i < end; ++i) {
        const IniLine& line = t.lines[i];
        if (line.kind != LineKind::Entry || (kind == Query::KeyNames && !line.equals)) continue;
        out += line.name;
        if (kind == Query::SectionLines && line.equals) {
            out += TEXT('=');
            out += line.stored;
        }
        out += TEXT('\0');
    }
    return out;
}

DWORD read_string_guarded(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue, WCHAR* dst, DWORD size,
                          const WCHAR* file) {
    if (dst == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Query kind = section == nullptr ? Query::SectionNames : key == nullptr ? Query::KeyNames : Query::Value;
    bool found = false;
    WideText text = query_guarded(kind, section, key, file, &found);
    if (!found && kind == Query::Value) {
        const WCHAR* d = defaultValue != nullptr ? defaultValue : TEXT("");
        size_t n = static_cast<size_t>(lstrlenW(d));
        while (n > 0 && is_blank(d[n - 1])) --n;
        text.assign(d, n);
    }
    return copy_out(text, kind != Query::Value, dst, size);
}

// Writes bytes to a new copy beside file and renames it over the name.
DWORD store_guarded(const WCHAR* file, const std::string& bytes) {
    WCHAR folder[MAX_PATH];
    int cut = 0;
    DWORD error = split_for_copy(file, folder, &cut);
    if (error != ERROR_SUCCESS) return error;
    WCHAR temp[MAX_PATH] = {};
    // The profile functions leave a write to the cache too; the rename keeps
    // the file whole.
    HANDLE out = create_temp_copy(folder, file + cut, temp, &error, false);
    if (out == INVALID_HANDLE_VALUE) return error;
    error = ERROR_SUCCESS;
    if (!write_all(out, bytes.data(), static_cast<DWORD>(bytes.size()))) {
        error = GetLastError();
        if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    }
    CloseHandle(out);
    if (error == ERROR_SUCCESS && !MoveFileExW(temp, file, MOVEFILE_REPLACE_EXISTING)) {
        error = GetLastError();
        if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    }
    if (error != ERROR_SUCCESS) DeleteFileW(temp);
    return error;
}

// One edit of a guarded file as WritePrivateProfileStringW makes it: a
// value set, a key (null value) or a section (null key) deleted.
DWORD edit_guarded(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
    if (section == nullptr || holds_line_break(section) || holds_line_break(key) || holds_line_break(value))
        return ERROR_INVALID_PARAMETER;
    // Another process (the spooler, another user's sheet) may edit the same
    // file: the settings mutex makes each read-modify-write whole on the
    // machine, so no edit is lost to one made at the same moment (a thread
    // that holds it already takes it again), then the lock within this
    // process.
    struct MachineWide {
        MachineWide() { StgLockSettings(nullptr); }
        ~MachineWide() { StgUnlockSettings(nullptr); }
        MachineWide(const MachineWide&) = delete;
        MachineWide& operator=(const MachineWide&) = delete;
    } machineWide;
    std::lock_guard<std::mutex> guard(g_editLock);
    IniText t;
    // A link or second name at the name is replaced by the new file, never
    // read or written through; what it held is not taken over.
    const PlainRead read = read_plain(file, &t.raw);
    if (read == PlainRead::Failed) return GetLastError();
    if (read != PlainRead::Read) t.raw.clear();
    parse_text(&t);
    size_t header = 0;
    size_t end = 0;
    find_section(t, section, &header, &end);
    const bool hasSection = header < t.lines.size();
    size_t from = t.raw.size();
    size_t to = t.raw.size();
    std::string text;
    auto line_bytes = [&](const WideText& line) { return encode_ansi(line) + t.eol; };
    if (key == nullptr) {
        if (!hasSection) return ERROR_SUCCESS;
        from = t.lines[header].begin;
        to = end < t.lines.size() ? t.lines[end].begin : t.raw.size();
    } else {
        const size_t at = hasSection ? find_key(t, header, end, key) : t.lines.size();
        if (value == nullptr) {
            if (at >= t.lines.size()) return ERROR_SUCCESS;
            from = t.lines[at].begin;
            to = t.lines[at].next;
        } else if (at < t.lines.size()) {
            from = t.lines[at].begin;
            to = t.lines[at].end;
            text = encode_ansi(t.lines[at].name + TEXT("=") + value);
        } else if (hasSection) {
            // After the section's last entry line, or its header.
            size_t anchor = header;
            for (size_t i = end; i > header + 1; --i) {
                if (t.lines[i - 1].kind == LineKind::Entry) {
                    anchor = i - 1;
                    break;
                }
            }
            const IniLine& a = t.lines[anchor];
            text = line_bytes(WideText(key) + TEXT("=") + value);
            if (a.next > a.end) {
                from = to = a.next;
            } else {
                from = to = a.end;  // the last line had no line end
                text = t.eol + text;
            }
        } else {
            if (!t.lines.empty() && t.lines.back().next == t.lines.back().end) text = t.eol;
            text += line_bytes(WideText(TEXT("[")) + section + TEXT("]"));
            text += line_bytes(WideText(key) + TEXT("=") + value);
        }
    }
    std::string bytes = t.raw.substr(0, from);
    bytes += text;
    bytes.append(t.raw, to, std::string::npos);
    return store_guarded(file, bytes);
}
}  // namespace

// ---------------------------------------------------------------- profile wrappers

WCHAR* StgNormaliseSectionName(WCHAR* name) {
    for (WCHAR* p = name; p != nullptr && *p != 0; ++p)
        if (*p == TEXT('[') || *p == TEXT(']')) *p = TEXT(',');
    return name;
}

void StgGuardIniFile(const WCHAR* path) {
    if (path != nullptr && path[0] != 0) note_guarded(path);
}

UINT StgIniReadInt(const WCHAR* section, const WCHAR* key, INT defaultValue, const WCHAR* file) {
    SectionCopy copy;
    if (!is_guarded(file)) return GetPrivateProfileIntW(copy.get(section), key, defaultValue, file);
    if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
    bool found = false;
    const WideText text = query_guarded(Query::Value, copy.get(section), key, file, &found);
    // An empty value is no number: the default.
    return found && !text.empty() ? profile_int(text) : static_cast<UINT>(defaultValue);
}

DWORD StgIniReadString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue, WCHAR* dst, DWORD size,
                       const WCHAR* file) {
    SectionCopy copy;
    if (is_guarded(file)) return read_string_guarded(copy.get(section), key, defaultValue, dst, size, file);
    return GetPrivateProfileStringW(copy.get(section), key, defaultValue, dst, size, file);
}

DWORD StgIniReadSection(const WCHAR* section, WCHAR* dst, DWORD size, const WCHAR* file) {
    SectionCopy copy;
    if (!is_guarded(file)) return GetPrivateProfileSectionW(copy.get(section), dst, size, file);
    if (section == nullptr || dst == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool found = false;
    return copy_out(query_guarded(Query::SectionLines, copy.get(section), nullptr, file, &found), true, dst, size);
}

BOOL StgReadIniValue(const WCHAR* file, const WCHAR* section, const WCHAR* key, WCHAR* out) {
    if (file == nullptr || section == nullptr || key == nullptr || out == nullptr) return FALSE;
    return StgIniReadString(section, key, TEXT(""), out, INI_VALUE_CCH, file) != 0 ? TRUE : FALSE;
}

BOOL StgIniWriteString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
    SectionCopy copy;
    if (is_guarded(file)) {
        const DWORD error = edit_guarded(copy.get(section), key, value, file);
        OptNoteSettingsStored();
        SetLastError(error);
        return error == ERROR_SUCCESS ? TRUE : FALSE;
    }
    BOOL written = WritePrivateProfileStringW(copy.get(section), key, value, file);
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
    OptNoteSettingsStored();
    return written;
}

BOOL StgIniHasKey(const WCHAR* section, const WCHAR* key, const WCHAR* file) {
    if (section == nullptr || key == nullptr || file == nullptr) return FALSE;
    // Two reads with different defaults agree only when the key is there.
    WCHAR zero[2];
    WCHAR one[2];
    StgIniReadString(section, key, TEXT("0"), zero, 2, file);
    StgIniReadString(section, key, TEXT("1"), one, 2, file);
    return zero[0] == one[0] ? TRUE : FALSE;
}

BOOL StgIniWriteAbsentString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
    if (section == nullptr || key == nullptr || value == nullptr || file == nullptr) return FALSE;
    if (StgIniHasKey(section, key, file)) return TRUE;
    return StgIniWriteString(section, key, value, file);
}

BOOL StgIniWriteChangedString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
    if (section == nullptr || key == nullptr || value == nullptr || file == nullptr) return FALSE;
    // Two reads with different defaults agree only when the key is there;
    // a value longer than the buffer is cut, differs, and is written.
    WCHAR stored[INI_VALUE_CCH + 1];
    WCHAR probe[2];
    StgIniReadString(section, key, TEXT("0"), probe, 2, file);
    StgIniReadString(section, key, TEXT("1"), stored, INI_VALUE_CCH + 1, file);
    const bool present = probe[0] == stored[0];
    if (present && lstrlenW(stored) < static_cast<int>(INI_VALUE_CCH) && lstrcmpW(stored, value) == 0) return TRUE;
    return StgIniWriteString(section, key, value, file);
}

// ---------------------------------------------------------------- image reader

int StgReadWholeFile(const WCHAR* path, char** outText, DWORD* outLength) {
    if (outText != nullptr) *outText = nullptr;
    if (outLength != nullptr) *outLength = 0;
    if (path == nullptr || outText == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (is_guarded(path)) {
        // Read from the name itself; a link or second name there reads as an
        // empty file, which the next rewrite replaces.
        std::string bytes;
        const PlainRead read = read_plain(path, &bytes);
        if (read == PlainRead::Failed) return 0;
        char* text = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes.size()) + 1));
        if (text == nullptr) return -1;
        if (read == PlainRead::Read && !bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
        *outText = text;
        if (outLength != nullptr) *outLength = read == PlainRead::Read ? static_cast<DWORD>(bytes.size()) : 0;
        return 1;
    }
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    int result = -1;
    char* text = nullptr;
    LONG high = 0;
    DWORD size = SetFilePointer(file, 0, &high, FILE_END);
    if ((size == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) || high != 0 || size >= 0x7FFFFFFF)
        goto done;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0) goto done;
    text = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(size) + 1));
    if (text == nullptr) goto done;
    if (size != 0 && StgReadFileBytes(file, text, size) != static_cast<int32_t>(size)) goto done;
    *outText = text;
    if (outLength != nullptr) *outLength = size;
    text = nullptr;
    result = 1;
done:
    if (text != nullptr) GlobalFree(text);
    CloseHandle(file);
    return result;
}

char* StgLoadIniImage(const WCHAR* path) {
    if (path == nullptr || path[0] == 0 || path[1] != TEXT(':')) return nullptr;
    char* image = nullptr;
    return StgReadWholeFile(path, &image, nullptr) == 1 ? image : nullptr;
}

BOOL StgFreeIniImage(char* image) {
    if (image != nullptr) GlobalFree(image);
    return TRUE;
}

const char* StgFindIniImageSection(const WCHAR* sectionName, const char* image) {
    if (sectionName == nullptr || image == nullptr) return nullptr;
    DWORD nameLength = 0;
    char* name = to_ansi(sectionName, &nameLength);
    if (name == nullptr) return nullptr;
    const char* found = nullptr;
    DWORD pos = 0;
    while (image[pos] != '\0') {
        DWORD next = next_line(image, pos);
        const char* line = image + pos;
        // "[", the name and "]" must all lie inside this line.
        if (line[0] == '[' && next - pos > nameLength + 1 && same_bytes_no_case(line + 1, name, nameLength) &&
            line[1 + nameLength] == ']') {
            found = image + next;
            break;
        }
        pos = next;
    }
    GlobalFree(name);
    return found;
}

DWORD StgReadIniImageString(const WCHAR* key, const WCHAR* defaultValue, WCHAR* dst, DWORD dstSize,
                            const char* section, DWORD* cursor) {
    if (dst == nullptr || dstSize == 0) return 0;
    dst[0] = 0;
    DWORD localCursor = 0;
    if (cursor == nullptr) cursor = &localCursor;
    if (key == nullptr || key[0] == 0 || section == nullptr) {
        *cursor = 0;
        return copy_default(dst, dstSize, defaultValue);
    }
    DWORD keyLength = 0;
    char* ansiKey = to_ansi(key, &keyLength);
    if (ansiKey == nullptr) {
        *cursor = 0;
        return copy_default(dst, dstSize, defaultValue);
    }
    // A cursor past the section's text (which ends at the zero byte) is
    // treated as the section start.
    DWORD start = *cursor;
    if (start != 0 && strnlen(section, start) != start) start = 0;

    DWORD pos = start;
    bool wrapped = false;
    bool found = false;
    DWORD result = 0;
    for (;;) {
        const char* line = section + pos;
        if (wrapped && pos >= start) break;  // back at the line where the scan began
        if (line[0] == '\0' || line[0] == '[') {
            if (wrapped || start == 0) break;  // the whole section has been scanned
            wrapped = true;
            pos = 0;
            continue;
        }
        DWORD next = next_line(section, pos);
        if (next - pos > keyLength && same_bytes_no_case(line, ansiKey, keyLength) && line[keyLength] == '=') {
            const char* value = line + keyLength + 1;
            DWORD valueLength = 0;
            while (value[valueLength] != '\0' && value[valueLength] != '\r' && value[valueLength] != '\n')
                ++valueLength;
            if (valueLength > dstSize - 1) valueLength = dstSize - 1;
            char* bytes = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(valueLength) + 1));
            if (bytes != nullptr) {
                std::memcpy(bytes, value, valueLength);
                MdlAnsiToWide(dst, bytes, static_cast<int>(dstSize));
                GlobalFree(bytes);
                result = valueLength;
                found = true;
                *cursor = next;
            }
            break;
        }
        pos = next;
    }
    GlobalFree(ansiKey);
    if (found) return result;
    *cursor = 0;
    return copy_default(dst, dstSize, defaultValue);
}

int StgReadIniImageInt(const WCHAR* key, int defaultValue, const char* section, DWORD* cursor) {
    WCHAR text[INI_INT_TEXT_CCH + 1] = {};
    if (StgReadIniImageString(key, TEXT(""), text, INI_INT_TEXT_CCH + 1, section, cursor) == 0 || text[0] == 0)
        return defaultValue;
    return _wtoi(text);
}

// ---------------------------------------------------------------- section writer

BOOL StgAppendIniSectionHeader(DWORD* position, const WCHAR* sectionName, char* buffer, DWORD capacity) {
    if (position == nullptr || buffer == nullptr) return FALSE;
    if (sectionName == nullptr || sectionName[0] == 0) return TRUE;
    if (holds_line_break(sectionName)) return FALSE;
    DWORD length = 0;
    char* name = to_ansi(sectionName, &length);
    if (name == nullptr) return FALSE;
    const TextPart parts[] = {{"[", 1}, {name, length}, {"]\r\n", 3}};
    BOOL ok = append_parts(position, buffer, capacity, parts, std::size(parts));
    GlobalFree(name);
    return ok;
}

BOOL StgAppendIniLine(DWORD* position, const WCHAR* key, const WCHAR* value, char* buffer, DWORD capacity) {
    if (position == nullptr || buffer == nullptr) return FALSE;
    if (key == nullptr || key[0] == 0) return TRUE;
    if (holds_line_break(key) || holds_line_break(value)) return FALSE;
    for (const WCHAR* p = key; *p != 0; ++p)
        if (*p == TEXT('=')) return FALSE;
    DWORD keyLength = 0;
    DWORD valueLength = 0;
    char* ansiKey = to_ansi(key, &keyLength);
    char* ansiValue = to_ansi(value, &valueLength);
    BOOL ok = FALSE;
    if (ansiKey != nullptr && ansiValue != nullptr) {
        const TextPart parts[] = {{ansiKey, keyLength}, {"=", 1}, {ansiValue, valueLength}, {"\r\n", 2}};
        ok = append_parts(position, buffer, capacity, parts, std::size(parts));
    }
    if (ansiKey != nullptr) GlobalFree(ansiKey);
    if (ansiValue != nullptr) GlobalFree(ansiValue);
    return ok;
}

// ---------------------------------------------------------------- splice

const char* StgNextTextLine(const char* text, DWORD remaining, DWORD* outCount) {
    DWORD count = 0;
    if (text != nullptr) {
        while (count < remaining && text[count] != '\n') ++count;
        if (count < remaining) ++count;  // the LF belongs to the line
    }
    if (outCount != nullptr) *outCount = count;
    return text != nullptr ? text + count : nullptr;
}

const char* StgFindTextSection(const char* sectionName, const char* text, DWORD textLength, DWORD* outBlockLength) {
    if (outBlockLength != nullptr) *outBlockLength = 0;
    if (sectionName == nullptr || text == nullptr) return nullptr;
    const size_t nameLength = std::strlen(sectionName);
    const char* end = text + textLength;
    const char* header = nullptr;
    for (const char* line = text; line < end;) {
        DWORD count = 0;
        const char* next = StgNextTextLine(line, static_cast<DWORD>(end - line), &count);
        if (header == nullptr) {
            if (count > nameLength + 1 && line[0] == '[' && same_bytes_no_case(line + 1, sectionName, nameLength) &&
                line[1 + nameLength] == ']')
                header = line;
        } else if (line[0] == '[') {
            if (outBlockLength != nullptr) *outBlockLength = static_cast<DWORD>(line - header);
            return header;
        }
        line = next;
    }
    if (header != nullptr && outBlockLength != nullptr) *outBlockLength = static_cast<DWORD>(end - header);
    return header;
}

// The splice itself; the caller holds the settings mutex.
static BOOL replace_section(DriverContext* ctx, const WCHAR* file, const WCHAR* sectionName, const char* text,
                            DWORD length) {

    // The folder of the file holds the new copy until it replaces the old one;
    // the copy is named after the file.
    WCHAR folder[MAX_PATH];
    int cut = 0;
    const DWORD nameError = split_for_copy(file, folder, &cut);
    if (nameError != ERROR_SUCCESS) {
        if (ctx != nullptr) OptSetRestoreResult(ctx, nameError);
        return FALSE;
    }

    // 1. The old text: a missing file reads as empty, an unreadable one fails.
    char* old = nullptr;
    DWORD oldLength = 0;
    int read = StgReadWholeFile(file, &old, &oldLength);
    if (read < 0) return FALSE;
    if (read == 0) {
        DWORD error = GetLastError();
        if (GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES) {
            if (ctx != nullptr) OptSetRestoreResult(ctx, error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }

    // 2. The old block of the section.
    const char* block = nullptr;
    DWORD blockLength = 0;
    char* name = to_ansi(sectionName, nullptr);
    if (name == nullptr) {
        if (old != nullptr) GlobalFree(old);
        return FALSE;
    }
    if (old != nullptr) block = StgFindTextSection(name, old, oldLength, &blockLength);
    GlobalFree(name);
    const DWORD beforeLength = block != nullptr ? static_cast<DWORD>(block - old) : oldLength;
    const char* after = block != nullptr ? block + blockLength : nullptr;
    const DWORD afterLength = block != nullptr ? oldLength - beforeLength - blockLength : 0;

    // 3. The new file beside the old one, after the copies that killed
    // rewrites of this file left.
    BOOL ok = FALSE;
    DWORD error = ERROR_SUCCESS;
    WCHAR temp[MAX_PATH] = {};
    remove_stale_copies(folder, file + cut);
    HANDLE out = create_temp_copy(folder, file + cut, temp, &error);
    if (out == INVALID_HANDLE_VALUE) goto done;

    // 4. The new section, the text before the old block, the text after it.
    ok = write_all(out, text, length) && write_all(out, old, beforeLength) && write_all(out, after, afterLength);
    if (!ok) error = GetLastError();
    CloseHandle(out);
    out = INVALID_HANDLE_VALUE;
    if (ok && !MoveFileExW(temp, file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        ok = FALSE;
    }
    if (ok) OptNoteSettingsStored();

done:
    if (!ok) {
        if (temp[0] != 0) DeleteFileW(temp);
        if (ctx != nullptr) OptSetRestoreResult(ctx, error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
    }
    if (old != nullptr) GlobalFree(old);
    return ok;
}

static BOOL begin_rewrite(const WCHAR* file, WCHAR* temp, bool keepOld) {
    if (temp == nullptr) return FALSE;
    temp[0] = 0;
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WCHAR folder[MAX_PATH];
    int cut = 0;
    const DWORD nameError = split_for_copy(file, folder, &cut);
    if (nameError != ERROR_SUCCESS) {
        SetLastError(nameError);
        return FALSE;
    }
    remove_stale_copies(folder, file + cut);
    DWORD error = ERROR_SUCCESS;
    HANDLE out = create_temp_copy(folder, file + cut, temp, &error);
    if (out == INVALID_HANDLE_VALUE) {
        SetLastError(error);
        return FALSE;
    }
    if (!keepOld) {
        CloseHandle(out);
        return TRUE;
    }
    // The old bytes: a missing file gives an empty copy, an unreadable one
    // fails.
    char* old = nullptr;
    DWORD oldLength = 0;
    const int read = StgReadWholeFile(file, &old, &oldLength);
    BOOL ok = read > 0 || (read == 0 && GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES);
    if (ok && old != nullptr) ok = write_all(out, old, oldLength);
    if (!ok && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_READ_FAULT);
    error = GetLastError();
    if (old != nullptr) GlobalFree(old);
    CloseHandle(out);
    if (!ok) {
        DeleteFileW(temp);
        temp[0] = 0;
        SetLastError(error);
    }
    return ok;
}

BOOL StgBeginFileRewrite(const WCHAR* file, WCHAR* temp) { return begin_rewrite(file, temp, true); }

BOOL StgBeginNewFile(const WCHAR* file, WCHAR* temp) { return begin_rewrite(file, temp, false); }

BOOL StgEndFileRewrite(const WCHAR* file, const WCHAR* temp, BOOL commit) {
    if (temp == nullptr || temp[0] == 0) return FALSE;
    if (commit && MoveFileExW(temp, file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        OptNoteSettingsStored();
        return TRUE;
    }
    const DWORD error = GetLastError();
    DeleteFileW(temp);
    SetLastError(error);
    return FALSE;
}

BOOL StgReplaceIniSection(DriverContext* ctx, const WCHAR* file, const WCHAR* sectionName, const char* text,
                          DWORD length) {
    if (file == nullptr || file[0] == 0 || sectionName == nullptr || (text == nullptr && length != 0)) return FALSE;
    // Writers of settings hold the mutex already; taking it here as well keeps
    // the removal of left-over copies away from a rewrite still under way.
    StgLockSettings(ctx);
    const BOOL ok = replace_section(ctx, file, sectionName, text, length);
    StgUnlockSettings(ctx);
    return ok;
}
