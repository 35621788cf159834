// Small text helpers of the file dialogs: names, extensions and folders in
// fixed buffers, every write bounded by the buffer's capacity.
#pragma once

#include <cstdint>

#include "windows.h"

// A-Z folded to a-z; other characters unchanged.
inline WCHAR PgFoldCase(WCHAR c) {
    return c >= TEXT('A') && c <= TEXT('Z') ? static_cast<WCHAR>(c - TEXT('A') + TEXT('a')) : c;
}

inline bool PgEqualNoCase(const WCHAR* a, const WCHAR* b) {
    while (*a != 0 && PgFoldCase(*a) == PgFoldCase(*b)) {
        ++a;
        ++b;
    }
    return PgFoldCase(*a) == PgFoldCase(*b);
}

inline bool PgHasWildcard(const WCHAR* name) {
    for (; *name != 0; ++name)
        if (*name == TEXT('*') || *name == TEXT('?')) return true;
    return false;
}

// The index of the extension's "." of the name's last component, or -1.
inline int32_t PgExtensionDot(const WCHAR* name) {
    int32_t dot = -1;
    for (int32_t i = 0; name[i] != 0; ++i) {
        if (name[i] == TEXT('.')) dot = i;
        if (name[i] == TEXT('\\')) dot = -1;
    }
    return dot;
}

// Appends text; false (name unchanged) when it does not fit cch characters.
inline bool PgAppend(WCHAR* name, int32_t cch, const WCHAR* text) {
    const int32_t n = lstrlenW(name);
    const int32_t t = lstrlenW(text);
    if (n + t + 1 > cch) return false;
    lstrcpynW(name + n, text, t + 1);
    return true;
}

// ".ext" added to a name without an extension; false when it does not fit.
inline bool PgAddExtension(WCHAR* name, int32_t cch, const WCHAR* ext) {
    if (ext == nullptr || ext[0] == 0 || PgExtensionDot(name) >= 0) return true;
    const int32_t n = lstrlenW(name);
    if (n + 1 + lstrlenW(ext) + 1 > cch) return false;
    name[n] = TEXT('.');
    name[n + 1] = 0;
    return PgAppend(name, cch, ext);
}

// The name's extension replaced by ext (added when it has none).
inline bool PgReplaceExtension(WCHAR* name, int32_t cch, const WCHAR* ext) {
    const int32_t dot = PgExtensionDot(name);
    if (dot < 0) return PgAddExtension(name, cch, ext);
    const WCHAR saved = name[dot + 1];
    name[dot + 1] = 0;
    if (PgAppend(name, cch, ext)) return true;
    name[dot + 1] = saved;
    return false;
}

// The folder part of a path, cut at its last backslash (kept for a drive's
// root, "C:\"); false when the path has no backslash.
inline bool PgCutToFolder(WCHAR* path) {
    int32_t slash = -1;
    for (int32_t i = 0; path[i] != 0; ++i)
        if (path[i] == TEXT('\\')) slash = i;
    if (slash < 0) return false;
    path[slash == 2 && path[1] == TEXT(':') ? 3 : slash] = 0;
    return true;
}

// The Windows directory followed by "\temp" ("" when it does not fit).
inline void PgWindowsTempFolder(WCHAR* out, int32_t cch) {
    out[0] = 0;
    WCHAR windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    lstrcpynW(out, windows, cch);
    if (!PgAppend(out, cch, TEXT("\\temp"))) out[0] = 0;
}
