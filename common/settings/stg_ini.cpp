// The private INI engine: profile-function wrappers with section-name
// normalisation, the 8-bit INI image reader, the section writer and the
// splice that rewrites a file with one section first.
//
// Reads and writes any INI file it is given (settings, model, flags and
// user-code INI files, restore files). The splice writes a new file beside
// the old one and renames it over it, after removing the copies that killed
// rewrites of the same file left; it takes the settings mutex (which writers
// of settings hold already). The other functions take no lock.

#include <cstring>

#include "model/mdl_build.h"
#include "option/opt_park.h"
#include "option/option.h"
#include "settings/settings.h"
#include "wcrt.h"
#include "windows.h"

namespace {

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
HANDLE create_temp_copy(const WCHAR* folder, const WCHAR* leaf, WCHAR* temp, DWORD* error) {
    temp[0] = 0;
    *error = ERROR_FILE_EXISTS;
    DWORD unique = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (DWORD attempt = 0; attempt < kTempAttempts; ++attempt, ++unique) {
        WCHAR path[MAX_PATH];
        swprintf_s(path, MAX_PATH, TEXT("%s\\%s%s%08X%s"), folder, leaf, kTempMark, static_cast<unsigned>(unique),
                   kTempExtension);
        HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            lstrcpynW(temp, path, MAX_PATH);
            return h;
        }
        *error = GetLastError();
        if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// ---------------------------------------------------------------- profile wrappers

WCHAR* StgNormaliseSectionName(WCHAR* name) {
    for (WCHAR* p = name; p != nullptr && *p != 0; ++p)
        if (*p == TEXT('[') || *p == TEXT(']')) *p = TEXT(',');
    return name;
}

UINT StgIniReadInt(const WCHAR* section, const WCHAR* key, INT defaultValue, const WCHAR* file) {
    SectionCopy copy;
    return GetPrivateProfileIntW(copy.get(section), key, defaultValue, file);
}

DWORD StgIniReadString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue, WCHAR* dst, DWORD size,
                       const WCHAR* file) {
    SectionCopy copy;
    return GetPrivateProfileStringW(copy.get(section), key, defaultValue, dst, size, file);
}

BOOL StgReadIniValue(const WCHAR* file, const WCHAR* section, const WCHAR* key, WCHAR* out) {
    if (file == nullptr || section == nullptr || key == nullptr || out == nullptr) return FALSE;
    return StgIniReadString(section, key, TEXT(""), out, INI_VALUE_CCH, file) != 0 ? TRUE : FALSE;
}

BOOL StgIniWriteString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
    SectionCopy copy;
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

BOOL StgBeginFileRewrite(const WCHAR* file, WCHAR* temp) {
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
