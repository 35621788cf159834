// The paths and file readers of win_paths.h.

#include "win_paths.h"

#include <sstream>

// Turns host paths into the Z: paths under which Wine shows them, and reads files through those.
// BuiltFile and SourceFile put a root fixed at build time before a relative name and hand it to
// HostToWindows, which swaps the slashes and widens byte by byte, so a multi-byte character
// becomes several units. DefFileExports parses what ReadWholeFile returns, so an unreadable file
// gives no names, just as an empty one does.
WideString HostToWindows(const std::string& host) {
    WideString out = L"Z:";
    for (char c : host) out.push_back(c == '/' ? L'\\' : static_cast<WCHAR>(static_cast<unsigned char>(c)));
    return out;
}

WideString BuiltFile(const std::string& rel) { return HostToWindows(std::string(QUMA_BUILD_DIR) + "/" + rel); }

WideString SourceFile(const std::string& rel) { return HostToWindows(std::string(QUMA_SOURCE_DIR) + "/" + rel); }

std::string ReadWholeFile(const WideString& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
    CloseHandle(f);
    return bytes;
}

std::vector<std::string> DefFileExports(const WideString& path) {
    std::vector<std::string> names;
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    bool inExports = false;
    while (std::getline(in, line)) {
        // Without a ';' find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find(';'));
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        // Trimming '\r' too lets "EXPORTS\r" of a CRLF file match.
        const size_t last = line.find_last_not_of(" \t\r");
        const std::string word = line.substr(first, last - first + 1);
        if (word == "EXPORTS") {
            inExports = true;
        } else if (inExports) {
            names.push_back(word);
        }
    }
    return names;
}

std::string Narrow(const WCHAR* s) {
    std::string out;
    if (s == nullptr) return "(none)";
    for (; *s != 0; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out;
}
