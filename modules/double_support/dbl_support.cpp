// The doubles' call log and text and slot helpers (see dbl_support.h).
// Writes only the log file named by the calling double's INI.
#include "dbl_support.h"

#include <cstring>

#include "fileapi.h"
#include "handleapi.h"
#include "processthreadsapi.h"
#include "winbase_profile.h"

std::string DblNarrow(const WCHAR* s, size_t maxChars) {
    std::string out;
    // The bound is tested before s[i] is read, so a buffer of maxChars characters needs no
    // terminator.
    for (size_t i = 0; s != nullptr && i < maxChars && s[i] != 0; ++i)
        out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
    return out;
}

DWORD DblProfilePath(const WCHAR* ini, const WCHAR* section, WCHAR* path, DWORD cch) {
    WCHAR raw[MAX_PATH];
    const DWORD n = GetPrivateProfileStringW(section, u"Path", u"", raw, MAX_PATH, ini);
    if (n == 0 || cch == 0) return 0;
    const std::u16string token = u"{process}";
    const std::string id = std::to_string(GetCurrentProcessId());
    std::u16string name(raw, n);
    // The search resumes after the inserted id: in "a{process}.log" with id 1234, at goes from 1
    // to 5.
    for (size_t at = name.find(token); at != std::u16string::npos; at = name.find(token, at)) {
        name.replace(at, token.size(), std::u16string(id.begin(), id.end()));
        at += id.size();
    }
    // The terminator needs a place too, so a cch of 260 takes at most 259 characters; on failure
    // path stays unwritten.
    if (name.size() >= cch) return 0;
    std::memcpy(path, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(name.size());
}

void DblAppendLog(const WCHAR* ini, const std::string& line) {
    WCHAR path[MAX_PATH];
    if (DblProfilePath(ini, u"Log", path, MAX_PATH) == 0) return;
    // Share mode 0 makes an open fail while another handle to the log exists, and that line is
    // then dropped.
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

void DblClearSlot(void* firstSlot, int64_t count, int64_t index) {
    // PWGetInterface passes 0xFFFFFFFF when NullSlot is absent; widened to int64_t it is
    // 4294967295, not -1, so the upper bound rejects it.
    if (index < 0 || index >= count) return;
    void* const none = nullptr;
    std::memcpy(static_cast<char*>(firstSlot) + static_cast<size_t>(index) * sizeof(void*), &none, sizeof none);
}
