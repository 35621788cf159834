// Checks of the texts that callers of the driver information interface pass
// (file names, paths, option-file paths), the single-byte search that skips
// double-byte characters, and the test that a TrueType family is installed.
//
// Texts are 8-bit in the ANSI code page: a lead byte (IsDBCSLeadByte) and
// the byte after it form one character and are never tested on their own.
// Reads no files; the font test enumerates the machine's fonts on a display
// context of the desktop window. No state, no locks.

#include <cstring>

#include "api.h"
#include "wingdi.h"
#include "winnls.h"
#include "winuser.h"

namespace {

bool is_forbidden(char c) { return c != 0 && std::strchr("\\/:;,*?\"<>|", c) != nullptr; }

bool is_lead(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE; }

// The first single-byte character for which match(p) holds, or null; the
// trail byte of a double-byte character is never looked at, and a lead byte
// at the end stops the walk.
template <class Match>
const char* first_single(const char* text, Match match) {
    for (const char* p = text; *p != 0; ++p) {
        if (is_lead(*p)) {
            if (p[1] == 0) break;
            ++p;
            continue;
        }
        if (match(p)) return p;
    }
    return nullptr;
}

// The last single-byte occurrence of c, or null.
const char* last_single(const char* text, char c) {
    const char* found = nullptr;
    first_single(text, [&](const char* p) {
        if (*p == c) found = p;
        return false;
    });
    return found;
}

bool ascii_equal_no_case(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

struct FontSearch {
    WCHAR name[LF_FACESIZE];
    BOOL found;
};

bool same_wide(const WCHAR* a, const WCHAR* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

int CALLBACK find_truetype_face(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM lParam) {
    (void)tm;
    FontSearch* search = reinterpret_cast<FontSearch*>(lParam);
    if ((type & TRUETYPE_FONTTYPE) == 0 || lf->lfFaceName[0] == TEXT('@')) return 1;
    if (!same_wide(lf->lfFaceName, search->name)) return 1;
    search->found = TRUE;
    return 0;
}

}  // namespace

BOOL ApiCheckNameChars(const char* text, BOOL allowBackslash) {
    if (text == nullptr) return FALSE;
    const auto bad = [&](const char* p) { return !(*p == '\\' && allowBackslash) && is_forbidden(*p); };
    return first_single(text, bad) == nullptr ? TRUE : FALSE;
}

BOOL ApiIsValidFileName(const char* name) { return ApiCheckNameChars(name, FALSE); }

BOOL ApiCheckPathChars(const char* path) {
    if (path == nullptr) return FALSE;
    if (path[0] != 0 && path[1] == ':') path += 2;
    return ApiCheckNameChars(path, TRUE);
}

const char* ApiGetLeafName(const char* path) {
    if (path == nullptr) return nullptr;
    const char* slash = last_single(path, '\\');
    return slash != nullptr ? slash + 1 : path;
}

const char* ApiGetExtension(const char* path, size_t* length) {
    if (length != nullptr) *length = 0;
    if (path == nullptr) return nullptr;
    const char* leaf = ApiGetLeafName(path);
    const char* dot = leaf != path ? last_single(leaf, '.') : nullptr;
    if (dot == nullptr) return path;
    if (length != nullptr) *length = std::strlen(dot + 1);
    return dot + 1;
}

BOOL ApiIsOptionFilePath(const char* path) {
    if (!ApiCheckPathChars(path)) return FALSE;
    const char* leaf = ApiGetLeafName(path);
    if (leaf == path || !ApiIsValidFileName(leaf)) return FALSE;
    const char* extension = ApiGetExtension(path, nullptr);
    return extension != path && ascii_equal_no_case(extension, "qpo");
}

BOOL ApiTextHasByte(const char* text, char byte) {
    if (text == nullptr) return FALSE;
    return first_single(text, [&](const char* p) { return *p == byte; }) != nullptr ? TRUE : FALSE;
}

BOOL ApiIsFontInstalled(DriverContext* ctx, const char* faceName) {
    (void)ctx;
    if (faceName == nullptr) return FALSE;
    FontSearch search{};
    // A name that does not fit a face name matches no face.
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, faceName, -1, search.name, LF_FACESIZE) <= 0) return FALSE;
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    if (dc == nullptr) return FALSE;
    EnumFontFamiliesW(dc, nullptr, find_truetype_face, reinterpret_cast<LPARAM>(&search));
    ReleaseDC(desktop, dc);
    return search.found;
}
