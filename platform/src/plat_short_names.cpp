// Short (8.3) names of the machine's files and folders, as an NTFS volume
// with short names turned on gives them: a name that is a valid 8.3 name
// already (case aside) has none; any other gets an alias made from its
// first six usable characters, "~N" and the first three of its extension,
// upper case ("QUMA Sample.rst" -> "QUMASA~1.RST"). Windows numbers the
// aliases of one basis in the order the files were made; here the names of
// the folder are taken in their order without case, so that an alias
// follows from the folder's listing alone. Nothing is stored: each answer
// lists the host folder afresh.

#include <dirent.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plat_internal.h"

namespace {

// Characters of an 8.3 name besides the ASCII letters and digits.
constexpr std::u16string_view kShortPunctuation = u"$%'-_@~`!(){}^#&";

bool is_short_char(WCHAR c) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) return true;
    return kShortPunctuation.find(c) != std::u16string_view::npos;
}

// Whether name is a valid 8.3 name as it stands (then it is its own short name).
bool is_valid_short_name(const std::u16string& name) {
    if (name == u"." || name == u"..") return true;
    const size_t dot = name.find(u'.');
    const std::u16string base = name.substr(0, dot);
    const std::u16string ext = dot == std::u16string::npos ? u"" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::u16string::npos && (ext.empty() || ext.find(u'.') != std::u16string::npos)) return false;
    return std::all_of(base.begin(), base.end(), is_short_char) && std::all_of(ext.begin(), ext.end(), is_short_char);
}

// At most `max` characters of s, upper case, without blanks and dots; a
// character an 8.3 name cannot hold becomes '_'.
std::u16string short_part(std::u16string_view s, size_t max) {
    std::u16string out;
    for (WCHAR c : s) {
        if (out.size() == max) break;
        if (c == u' ' || c == u'.') continue;
        const WCHAR up = c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - (u'a' - u'A')) : c;
        out += is_short_char(up) ? up : u'_';
    }
    return out;
}

bool taken(const std::vector<std::u16string>& names, const std::u16string& candidate) {
    for (const std::u16string& n : names)
        if (n.size() == candidate.size() && PlatCompareNoCase(n.c_str(), candidate.c_str(), n.size()) == 0)
            return true;
    return false;
}

}  // namespace

std::vector<std::pair<std::u16string, std::u16string>> PlatFolderShortNames(const std::string& hostDir) {
    std::vector<std::pair<std::u16string, std::u16string>> aliases;
    DIR* d = opendir(hostDir.c_str());
    if (d == nullptr) return aliases;
    std::vector<std::u16string> names;
    while (struct dirent* e = readdir(d)) {
        const std::string host = e->d_name;
        if (host != "." && host != "..") names.push_back(PlatUtf8ToUtf16(host));
    }
    closedir(d);
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        const int c = PlatCompareNoCase(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<std::u16string> used;  // every short name given so far, the valid 8.3 names first
    for (const std::u16string& n : names)
        if (is_valid_short_name(n)) used.push_back(n);
    for (const std::u16string& n : names) {
        if (is_valid_short_name(n)) continue;
        const size_t lead = n.find_first_not_of(u'.');
        const std::u16string_view body = lead == std::u16string::npos ? std::u16string_view() : std::u16string_view(n).substr(lead);
        const size_t dot = body.rfind(u'.');
        const std::u16string basis = short_part(body.substr(0, dot), 6);
        const std::u16string ext = dot == std::u16string_view::npos ? u"" : short_part(body.substr(dot + 1), 3);
        std::u16string alias;
        for (unsigned number = 1; number < 1000000; ++number) {
            const std::u16string tail = u"~" + PlatUtf8ToUtf16(std::to_string(number));
            alias = basis.substr(0, 8 - tail.size()) + tail + (ext.empty() ? u"" : u"." + ext);
            if (!taken(used, alias)) break;
        }
        used.push_back(alias);
        aliases.emplace_back(n, alias);
    }
    return aliases;
}

std::u16string PlatShortNameOf(const std::string& hostDir, const std::u16string& name) {
    if (is_valid_short_name(name)) return name;
    for (const auto& [longName, alias] : PlatFolderShortNames(hostDir))
        if (longName == name) return alias;
    return name;
}
