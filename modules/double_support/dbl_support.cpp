// The doubles' call log and text and slot helpers (see dbl_support.h).
// Writes only the log file named by the calling double's INI.
#include "dbl_support.h"

#include <cstring>

#include "fileapi.h"
#include "handleapi.h"
#include "winbase_profile.h"

std::string DblNarrow(const WCHAR* s, size_t maxChars) {
    std::string out;
    for (size_t i = 0; s != nullptr && i < maxChars && s[i] != 0; ++i)
        out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
    return out;
}

void DblAppendLog(const WCHAR* ini, const std::string& line) {
    WCHAR path[MAX_PATH];
    if (GetPrivateProfileStringW(u"Log", u"Path", u"", path, MAX_PATH, ini) == 0) return;
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

void DblClearSlot(void* firstSlot, int64_t count, int64_t index) {
    if (index < 0 || index >= count) return;
    void* const none = nullptr;
    std::memcpy(static_cast<char*>(firstSlot) + static_cast<size_t>(index) * sizeof(void*), &none, sizeof none);
}
