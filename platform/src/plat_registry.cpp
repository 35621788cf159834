// The registry: keys as host directories, values in one file per key.
//
// On disk, under <root>/registry/:
//   HKLM/...            HKEY_LOCAL_MACHINE (HKEY_CLASSES_ROOT is HKLM\SOFTWARE\Classes)
//   HKU/<user>/...      HKEY_USERS; HKEY_CURRENT_USER is HKU\<profile UserName>
// Each key is a directory named after the key as it was created. Bytes of
// the UTF-8 name that are not safe in a host name ('/', '%', controls, DEL
// and a leading '.') are written as %XX, so no key directory starts with '.'.
// Names are matched without case (PlatUpcase). The values of a key live in
// "<key>/.values":
//   "QREGVAL1" (8 bytes), then per value in creation order:
//   u32 cchName, cchName UTF-16 units, u32 type, u32 cbData, cbData bytes
// (little-endian). The file is rewritten whole through PlatReplaceFile. A
// file that does not parse is answered with ERROR_BADDB and left untouched.
//
// One process-wide lock serialises registry calls. Errors are the LSTATUS
// result; the thread's last error is not touched.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "plat_internal.h"
#include "processenv.h"
#include "winreg.h"


namespace {

std::recursive_mutex g_regLock;

const char kValuesFile[] = ".values";
const char kValuesMagic[] = "QREGVAL1";
const size_t kValuesMagicLen = 8;
const size_t kMaxValuesFile = 64u << 20;   // bytes; larger files are treated as corrupt
const size_t kMaxKeyNameCch = 255;
const size_t kMaxValueNameCch = 16383;

// Rights that change a key or its values.
const REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

struct RegKeyObject : PlatObject {
    RegKeyObject() : PlatObject(PlatObjectKind::RegKey) {}
    std::string hostDir;   // the key's directory
    bool userHive = false; // under the current user's hive (always writable)
    REGSAM access = 0;     // granted rights (generic rights mapped)
};

// A resolved HKEY: a predefined root or an open key.
struct KeyRef {
    std::string hostDir;
    bool userHive = false;
    REGSAM access = 0;
};

struct RegValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::string data;
};

// ---------------------------------------------------------------- names on disk

bool byte_needs_escape(unsigned char b, bool first) {
    return b < 0x20 || b == 0x7F || b == '/' || b == '%' || (first && b == '.');
}

std::string escape_name(const std::u16string& name) {
    std::string utf8 = PlatUtf16ToUtf8(name.c_str(), name.size());
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (byte_needs_escape(b, i == 0)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::u16string unescape_name(const std::string& host) {
    std::string utf8;
    for (size_t i = 0; i < host.size(); ++i) {
        if (host[i] == '%' && i + 2 < host.size() && hex_digit(host[i + 1]) >= 0 && hex_digit(host[i + 2]) >= 0) {
            utf8 += static_cast<char>(hex_digit(host[i + 1]) * 16 + hex_digit(host[i + 2]));
            i += 2;
        } else {
            utf8 += host[i];
        }
    }
    return PlatUtf8ToUtf16(utf8);
}

bool is_dir(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Subkey directory names of a key, unescaped, with their host names.
std::vector<std::pair<std::u16string, std::string>> list_subkeys(const std::string& dir) {
    std::vector<std::pair<std::u16string, std::string>> out;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return out;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;   // ".", "..", the values file, temporaries
        std::string host = e->d_name;
        if (!is_dir(dir + "/" + host)) continue;
        out.emplace_back(unescape_name(host), host);
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        int c = PlatCompareNoCase(a.first.c_str(), b.first.c_str());
        return c != 0 ? c < 0 : a.second < b.second;
    });
    return out;
}

// Lookups that found no subkey, kept with their key's directory as it was
// (device, inode, modification time) before the lookup listed it. One lstat
// of the directory that finds it the same answers the lookup again: a key
// made, removed or renamed in it, by any process, moves its time. Directory
// times advance in coarse steps, so a lookup made within one step of the
// directory's last change is not kept.
struct MissingSubkey {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtimeNs = 0;
};
std::mutex g_missingLock;  // a leaf lock
std::unordered_map<std::string, MissingSubkey> g_missing;  // key: dir, NUL, the name folded
constexpr size_t kMaxMissing = 1024;  // past this the cache starts over

int64_t ns_of(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

void drop_missing() {
    std::lock_guard<std::mutex> guard(g_missingLock);
    g_missing.clear();
}

struct RegisterResetHook {
    RegisterResetHook() { PlatRegisterResetHook(drop_missing); }
} g_registerResetHook;

// The host name of subkey `name` of `dir` (found without case), or "".
std::string find_subkey(const std::string& dir, const std::u16string& name) {
    std::string exact = escape_name(name);
    std::u16string folded = name;
    for (WCHAR& c : folded) c = PlatUpcase(c);
    const std::string key = dir + '\0' + PlatUtf16ToUtf8(folded.c_str(), folded.size());
    bool kept = false;
    {
        std::lock_guard<std::mutex> guard(g_missingLock);
        kept = g_missing.find(key) != g_missing.end();
    }
    // A name found missing before is answered by the directory's lstat alone
    // while the directory is unchanged; any other by its exact spelling first.
    struct stat before {};
    bool statted = false;
    if (kept) {
        statted = lstat(dir.c_str(), &before) == 0 && S_ISDIR(before.st_mode);
        std::lock_guard<std::mutex> guard(g_missingLock);
        auto it = g_missing.find(key);
        if (it != g_missing.end()) {
            if (statted && it->second.dev == before.st_dev && it->second.ino == before.st_ino &&
                it->second.mtimeNs == ns_of(before.st_mtim))
                return "";
            g_missing.erase(it);
        }
    }
    if (is_dir(dir + "/" + exact)) return exact;
    if (!kept) statted = lstat(dir.c_str(), &before) == 0 && S_ISDIR(before.st_mode);
    const int64_t lookedAt = PlatClockNowNs();
    for (const auto& sub : list_subkeys(dir))
        if (PlatCompareNoCase(sub.first.c_str(), name.c_str()) == 0) return sub.second;
    const int64_t mtimeNs = ns_of(before.st_mtim);
    if (statted && lookedAt - mtimeNs >= PlatFolderTimeStepNs(mtimeNs)) {
        std::lock_guard<std::mutex> guard(g_missingLock);
        if (g_missing.size() >= kMaxMissing) g_missing.clear();
        g_missing[key] = MissingSubkey{before.st_dev, before.st_ino, mtimeNs};
    }
    return "";
}

// Splits a subkey path at '\'. Empty components (doubled or trailing '\')
// are skipped; a leading '\' answers ERROR_BAD_PATHNAME, a component longer
// than 255 characters ERROR_INVALID_PARAMETER.
LSTATUS split_path(LPCWSTR subKey, std::vector<std::u16string>* parts) {
    parts->clear();
    if (subKey == nullptr) return ERROR_SUCCESS;
    if (subKey[0] == u'\\') return ERROR_BAD_PATHNAME;
    std::u16string cur;
    for (const WCHAR* p = subKey;; ++p) {
        if (*p == u'\\' || *p == 0) {
            if (!cur.empty()) parts->push_back(cur);
            cur.clear();
            if (*p == 0) break;
            continue;
        }
        cur += *p;
        if (cur.size() > kMaxKeyNameCch) return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------- roots and handles

bool is_admin() { return PlatProfileDword("Administrator") != 0; }

std::string registry_dir() {
    std::string root = PlatRootPath();
    return root.empty() ? std::string() : root + "/registry";
}

// Makes a chain of keys below `base` (no access checks).
void make_keys(const std::string& base, std::initializer_list<const char16_t*> names) {
    std::string dir = base;
    for (const char16_t* n : names) {
        std::string host = find_subkey(dir, n);
        if (host.empty()) {
            host = escape_name(n);
            mkdir((dir + "/" + host).c_str(), 0777);
        }
        dir += "/" + host;
    }
}

// The directory of a hive, made with its well-known keys on first use.
std::string hive_dir(bool user) {
    std::string reg = registry_dir();
    if (reg.empty()) return "";
    if (!user) {
        std::string hklm = reg + "/HKLM";
        if (!is_dir(hklm)) {
            if (!PlatMakeHostDirs(hklm)) return "";
            make_keys(hklm, {u"SOFTWARE", u"Classes"});
            make_keys(hklm, {u"SYSTEM", u"CurrentControlSet", u"Control", u"Print", u"Printers"});
        }
        return hklm;
    }
    std::string hku = reg + "/HKU";
    if (!PlatMakeHostDirs(hku)) return "";
    std::u16string user16 = PlatUtf8ToUtf16(PlatProfile("UserName"));
    std::string host = find_subkey(hku, user16);
    if (host.empty()) {
        host = escape_name(user16);
        if (!PlatMakeHostDirs(hku + "/" + host)) return "";
        make_keys(hku + "/" + host, {u"Software", u"Classes"});
        make_keys(hku + "/" + host, {u"Printers"});
    }
    return hku + "/" + host;
}

REGSAM map_generic(REGSAM sam) {
    REGSAM out = sam & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED | KEY_WOW64_RES);
    if (sam & GENERIC_READ) out |= KEY_READ;
    if (sam & GENERIC_WRITE) out |= KEY_WRITE;
    if (sam & GENERIC_EXECUTE) out |= KEY_EXECUTE;
    if (sam & GENERIC_ALL) out |= KEY_ALL_ACCESS;
    return out;
}

// Whether the current user may change keys of this hive.
bool may_write(const KeyRef& k) { return k.userHive || is_admin(); }

// Resolves an HKEY into *out. Predefined roots carry every right.
LSTATUS resolve(HKEY h, KeyRef* out) {
    const ULONG_PTR v = reinterpret_cast<ULONG_PTR>(h);
    auto predefined = [&](LONG code) { return v == static_cast<ULONG_PTR>(static_cast<LONG_PTR>(code)); };
    if (predefined(static_cast<LONG>(0x80000000)) || predefined(static_cast<LONG>(0x80000002)) ||
        predefined(static_cast<LONG>(0x80000003))) {
        std::string dir;
        if (predefined(static_cast<LONG>(0x80000003))) {
            std::string reg = registry_dir();
            if (reg.empty()) return ERROR_INVALID_HANDLE;
            hive_dir(true);   // the current user's hive exists under HKU
            dir = reg + "/HKU";
        } else {
            dir = hive_dir(false);
            if (!dir.empty() && predefined(static_cast<LONG>(0x80000000))) {
                make_keys(dir, {u"SOFTWARE", u"Classes"});
                dir += "/" + find_subkey(dir, u"SOFTWARE");
                dir += "/" + find_subkey(dir, u"Classes");
            }
        }
        if (dir.empty()) return ERROR_INVALID_HANDLE;
        *out = KeyRef{dir, false, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    if (predefined(static_cast<LONG>(0x80000001))) {
        std::string dir = hive_dir(true);
        if (dir.empty()) return ERROR_INVALID_HANDLE;
        *out = KeyRef{dir, true, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    if (predefined(static_cast<LONG>(0x80000004)) || predefined(static_cast<LONG>(0x80000005)))
        return ERROR_CALL_NOT_IMPLEMENTED;
    auto obj = PlatHandleGetAs<RegKeyObject>(reinterpret_cast<HANDLE>(h), PlatObjectKind::RegKey);
    if (!obj) return ERROR_INVALID_HANDLE;
    if (!is_dir(obj->hostDir)) return ERROR_KEY_DELETED;
    *out = KeyRef{obj->hostDir, obj->userHive, obj->access};
    return ERROR_SUCCESS;
}

bool is_user_hive_path(const std::string& dir) {
    std::string user = hive_dir(true);
    return !user.empty() && (dir == user || dir.compare(0, user.size() + 1, user + "/") == 0);
}

// A subkey path below a resolved key, walked as far as it exists.
struct KeyPath {
    KeyRef base;                          // the key the path starts from
    std::vector<std::u16string> parts;    // its components
    std::string dir;                      // host directory of the last existing key
    size_t walked = 0;                    // how many parts exist
};

// Resolves hKey, splits subKey and walks it into *out. The errors of resolve
// and split_path; a path that ends early is not an error here.
LSTATUS walk_path(HKEY hKey, LPCWSTR subKey, KeyPath* out) {
    LSTATUS st = resolve(hKey, &out->base);
    if (st != ERROR_SUCCESS) return st;
    st = split_path(subKey, &out->parts);
    if (st != ERROR_SUCCESS) return st;
    out->dir = out->base.hostDir;
    out->walked = 0;
    for (const std::u16string& part : out->parts) {
        std::string host = find_subkey(out->dir, part);
        if (host.empty()) break;
        out->dir += "/" + host;
        ++out->walked;
    }
    return ERROR_SUCCESS;
}

// As walk_path for a key that must exist: ERROR_FILE_NOT_FOUND when it does not.
LSTATUS find_key(HKEY hKey, LPCWSTR subKey, KeyPath* out) {
    LSTATUS st = walk_path(hKey, subKey, out);
    if (st != ERROR_SUCCESS) return st;
    return out->walked == out->parts.size() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// Whether the key a walked path reaches lies in the current user's hive.
bool path_in_user_hive(const KeyPath& p) { return p.base.userHive || is_user_hive_path(p.dir); }

// Whether the current user may change the key a walked path reaches.
bool may_write_path(const KeyPath& p) { return path_in_user_hive(p) || is_admin(); }

// Resolves hKey for an operation that needs `rights`: ERROR_ACCESS_DENIED when
// the handle lacks one of them, or when they change the key and the user may
// not change keys of its hive.
LSTATUS resolve_for(HKEY hKey, REGSAM rights, KeyRef* out) {
    LSTATUS st = resolve(hKey, out);
    if (st != ERROR_SUCCESS) return st;
    if ((out->access & rights) != rights) return ERROR_ACCESS_DENIED;
    if ((rights & kWriteRights) != 0 && !may_write(*out)) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Makes a handle to the key at `dir` into *result: ERROR_SUCCESS or
// ERROR_NOT_ENOUGH_MEMORY (*result untouched).
LSTATUS new_key_handle(const std::string& dir, REGSAM access, PHKEY result) {
    auto obj = std::make_shared<RegKeyObject>();
    obj->hostDir = dir;
    obj->userHive = is_user_hive_path(dir);
    obj->access = access;
    HKEY h = reinterpret_cast<HKEY>(PlatHandleAlloc(obj));
    if (h == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    *result = h;
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------- values file

uint32_t get_u32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void put_u32(std::string* b, uint32_t v) {
    char raw[4];
    std::memcpy(raw, &v, 4);
    b->append(raw, 4);
}

// Reads the values of a key. ERROR_SUCCESS (an absent file is an empty key)
// or ERROR_BADDB for a file that does not parse.
LSTATUS load_values(const std::string& dir, std::vector<RegValue>* values) {
    values->clear();
    std::string bytes;
    std::string path = dir + "/" + kValuesFile;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return ERROR_SUCCESS;
    if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxValuesFile) return ERROR_BADDB;
    if (PlatReadHostFile(path, &bytes) != ERROR_SUCCESS) return ERROR_BADDB;
    if (bytes.empty()) return ERROR_SUCCESS;
    if (bytes.size() < kValuesMagicLen || bytes.compare(0, kValuesMagicLen, kValuesMagic) != 0) return ERROR_BADDB;
    size_t at = kValuesMagicLen;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4) return ERROR_BADDB;
        uint32_t cch = get_u32(bytes, at);
        at += 4;
        if (cch > kMaxValueNameCch || bytes.size() - at < static_cast<size_t>(cch) * 2 + 8) return ERROR_BADDB;
        RegValue v;
        v.name.resize(cch);
        std::memcpy(v.name.data(), bytes.data() + at, static_cast<size_t>(cch) * 2);
        at += static_cast<size_t>(cch) * 2;
        if (v.name.find(u'\0') != std::u16string::npos) return ERROR_BADDB;
        v.type = get_u32(bytes, at);
        uint32_t cb = get_u32(bytes, at + 4);
        at += 8;
        if (bytes.size() - at < cb) return ERROR_BADDB;
        v.data.assign(bytes, at, cb);
        at += cb;
        for (const RegValue& seen : *values)
            if (PlatCompareNoCase(seen.name.c_str(), v.name.c_str()) == 0) return ERROR_BADDB;
        values->push_back(std::move(v));
    }
    return ERROR_SUCCESS;
}

LSTATUS save_values(const std::string& dir, const std::vector<RegValue>& values) {
    std::string bytes(kValuesMagic, kValuesMagicLen);
    for (const RegValue& v : values) {
        put_u32(&bytes, static_cast<uint32_t>(v.name.size()));
        bytes.append(reinterpret_cast<const char*>(v.name.data()), v.name.size() * 2);
        put_u32(&bytes, v.type);
        put_u32(&bytes, static_cast<uint32_t>(v.data.size()));
        bytes += v.data;
    }
    DWORD e = PlatReplaceFile(dir + "/" + kValuesFile, bytes);
    return e == ERROR_SUCCESS ? ERROR_SUCCESS : static_cast<LSTATUS>(e);
}

std::u16string value_name(LPCWSTR name) { return name != nullptr ? std::u16string(name) : std::u16string(); }

RegValue* find_value(std::vector<RegValue>& values, const std::u16string& name) {
    for (RegValue& v : values)
        if (PlatCompareNoCase(v.name.c_str(), name.c_str()) == 0) return &v;
    return nullptr;
}

// resolve_for, then the values of the key.
LSTATUS load_key_values(HKEY hKey, REGSAM rights, KeyRef* k, std::vector<RegValue>* values) {
    LSTATUS st = resolve_for(hKey, rights, k);
    return st == ERROR_SUCCESS ? load_values(k->hostDir, values) : st;
}

bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies value data with the query size protocol: lpData null answers the
// size; a short buffer ERROR_MORE_DATA with the size needed. A string whose
// stored bytes lack a terminator gets one when the buffer has room.
LSTATUS copy_data(const RegValue& v, LPBYTE lpData, LPDWORD lpcbData) {
    const DWORD cb = static_cast<DWORD>(v.data.size());
    if (lpData == nullptr) {
        if (lpcbData != nullptr) *lpcbData = cb;
        return ERROR_SUCCESS;
    }
    if (lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    if (*lpcbData < cb) {
        *lpcbData = cb;
        return ERROR_MORE_DATA;
    }
    const DWORD room = *lpcbData;
    if (cb > 0) std::memcpy(lpData, v.data.data(), cb);
    if (is_string_type(v.type) && cb % 2 == 0 && room >= cb + 2) {
        bool terminated = cb >= 2 && v.data[cb - 1] == 0 && v.data[cb - 2] == 0;
        if (!terminated) {
            lpData[cb] = 0;
            lpData[cb + 1] = 0;
        }
    }
    *lpcbData = cb;
    return ERROR_SUCCESS;
}

// Removes a key directory and everything below it.
bool remove_tree(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    std::vector<std::string> entries;
    while (struct dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        entries.push_back(e->d_name);
    }
    closedir(d);
    bool ok = true;
    for (const std::string& name : entries) {
        std::string p = dir + "/" + name;
        if (is_dir(p)) ok = remove_tree(p) && ok;
        else ok = unlink(p.c_str()) == 0 && ok;
    }
    return rmdir(dir.c_str()) == 0 && ok;
}

// Opens the existing key a walked path reaches with `samDesired` after the
// write-right check.
LSTATUS open_found_key(const KeyPath& p, REGSAM samDesired, PHKEY result) {
    REGSAM access = map_generic(samDesired);
    if ((samDesired & MAXIMUM_ALLOWED) != 0) access |= KEY_READ;
    const bool userHive = path_in_user_hive(p);
    if (!userHive && !is_admin()) {
        if ((samDesired & MAXIMUM_ALLOWED) != 0) access &= ~kWriteRights;
        if ((access & kWriteRights) != 0) return ERROR_ACCESS_DENIED;
    }
    if ((samDesired & MAXIMUM_ALLOWED) != 0 && (userHive || is_admin())) access |= KEY_ALL_ACCESS;
    return new_key_handle(p.dir, access, result);
}

// Opens hKey\subKey with `samDesired` after the write-right check.
LSTATUS open_key(HKEY hKey, LPCWSTR subKey, REGSAM samDesired, PHKEY result) {
    KeyPath p;
    LSTATUS st = find_key(hKey, subKey, &p);
    return st == ERROR_SUCCESS ? open_found_key(p, samDesired, result) : st;
}

}  // namespace

// ---------------------------------------------------------------- keys

extern "C" LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if ((ulOptions & ~static_cast<DWORD>(REG_OPTION_OPEN_LINK)) != 0) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    return open_key(hKey, lpSubKey, samDesired, phkResult);
}

extern "C" LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    // The old call asks for every right and falls back to reading.
    LSTATUS st = open_key(hKey, lpSubKey, MAXIMUM_ALLOWED, phkResult);
    return st;
}

extern "C" LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                   REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                                   PHKEY phkResult, LPDWORD lpdwDisposition) {
    (void)Reserved;
    (void)lpClass;
    (void)lpSecurityAttributes;
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (lpSubKey == nullptr) return ERROR_BADKEY;
    if ((dwOptions & ~static_cast<DWORD>(REG_OPTION_VOLATILE | REG_OPTION_BACKUP_RESTORE)) != 0)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    KeyPath p;
    LSTATUS st = walk_path(hKey, lpSubKey, &p);
    if (st != ERROR_SUCCESS) return st;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (p.walked == p.parts.size()) {
        st = open_found_key(p, samDesired, phkResult);
    } else {
        if (!may_write(p.base) || (p.base.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
        DWORD fault = 0;
        if (PlatFaultHit(PLAT_FAULT_REG_WRITE, &fault)) return static_cast<LSTATUS>(fault);
        std::string dir = p.dir;
        for (size_t i = p.walked; i < p.parts.size(); ++i) {
            dir += "/" + escape_name(p.parts[i]);
            if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
                return static_cast<LSTATUS>(PlatErrorFromErrno(errno));
        }
        REGSAM access = map_generic(samDesired);
        if ((samDesired & MAXIMUM_ALLOWED) != 0) access |= KEY_ALL_ACCESS;
        st = new_key_handle(dir, access, phkResult);
        disposition = REG_CREATED_NEW_KEY;
    }
    if (st == ERROR_SUCCESS && lpdwDisposition != nullptr) *lpdwDisposition = disposition;
    return st;
}

extern "C" LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpSubKey == nullptr || *lpSubKey == 0) return RegOpenKeyW(hKey, nullptr, phkResult);
    return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr,
                           phkResult, nullptr);
}

extern "C" LSTATUS RegCloseKey(HKEY hKey) {
    const LONG_PTR v = reinterpret_cast<LONG_PTR>(hKey);
    if (v >= static_cast<LONG>(0x80000000) && v <= static_cast<LONG>(0x80000005)) return ERROR_SUCCESS;
    return PlatHandleClose(reinterpret_cast<HANDLE>(hKey), PlatObjectKind::RegKey) ? ERROR_SUCCESS
                                                                                    : ERROR_INVALID_HANDLE;
}

extern "C" LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    KeyPath p;
    LSTATUS st = find_key(hKey, lpSubKey, &p);
    if (st != ERROR_SUCCESS) return st;
    if (p.parts.empty()) return ERROR_ACCESS_DENIED;   // a key cannot delete itself through this call
    if (!may_write_path(p) || p.dir == hive_dir(true)) return ERROR_ACCESS_DENIED;
    if (!list_subkeys(p.dir).empty()) return ERROR_ACCESS_DENIED;
    unlink((p.dir + "/" + kValuesFile).c_str());
    return remove_tree(p.dir) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

extern "C" LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    KeyPath p;
    LSTATUS st = find_key(hKey, lpSubKey, &p);
    if (st != ERROR_SUCCESS) return st;
    if (!may_write_path(p)) return ERROR_ACCESS_DENIED;
    if (p.parts.empty()) {
        // Empties the key itself: its subkeys and values go, the key stays.
        if ((p.base.access & (KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS)) != (KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS))
            return ERROR_ACCESS_DENIED;
        bool ok = true;
        for (const auto& sub : list_subkeys(p.dir)) ok = remove_tree(p.dir + "/" + sub.second) && ok;
        unlink((p.dir + "/" + kValuesFile).c_str());
        return ok ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }
    if (p.dir == hive_dir(true)) return ERROR_ACCESS_DENIED;
    return remove_tree(p.dir) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// ---------------------------------------------------------------- values

extern "C" LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                    LPBYTE lpData, LPDWORD lpcbData) {
    if (lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    KeyRef k;
    std::vector<RegValue> values;
    LSTATUS st = load_key_values(hKey, KEY_QUERY_VALUE, &k, &values);
    if (st != ERROR_SUCCESS) return st;
    const RegValue* v = find_value(values, value_name(lpValueName));
    if (v == nullptr) return ERROR_FILE_NOT_FOUND;
    if (lpType != nullptr) *lpType = v->type;
    return copy_data(*v, lpData, lpcbData);
}

extern "C" LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                                  DWORD cbData) {
    (void)Reserved;
    if (lpData == nullptr && cbData != 0) return ERROR_NOACCESS;
    std::u16string name = value_name(lpValueName);
    if (name.size() > kMaxValueNameCch) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    KeyRef k;
    LSTATUS st = resolve_for(hKey, KEY_SET_VALUE, &k);
    if (st != ERROR_SUCCESS) return st;
    DWORD fault = 0;
    if (PlatFaultHit(PLAT_FAULT_REG_WRITE, &fault)) return static_cast<LSTATUS>(fault);
    std::vector<RegValue> values;
    st = load_values(k.hostDir, &values);
    if (st != ERROR_SUCCESS) return st;
    RegValue* v = find_value(values, name);
    if (v == nullptr) {
        values.push_back(RegValue{name, dwType, std::string()});
        v = &values.back();
    }
    v->type = dwType;
    v->data.assign(reinterpret_cast<const char*>(lpData != nullptr ? lpData : reinterpret_cast<const BYTE*>("")),
                   cbData);
    return save_values(k.hostDir, values);
}

extern "C" LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    KeyRef k;
    std::vector<RegValue> values;
    LSTATUS st = load_key_values(hKey, KEY_SET_VALUE, &k, &values);
    if (st != ERROR_SUCCESS) return st;
    std::u16string name = value_name(lpValueName);
    auto it = std::find_if(values.begin(), values.end(), [&](const RegValue& v) {
        return PlatCompareNoCase(v.name.c_str(), name.c_str()) == 0;
    });
    if (it == values.end()) return ERROR_FILE_NOT_FOUND;
    values.erase(it);
    return save_values(k.hostDir, values);
}

namespace {

DWORD rrf_type_bit(DWORD type) {
    switch (type) {
        case REG_NONE: return RRF_RT_REG_NONE;
        case REG_SZ: return RRF_RT_REG_SZ;
        case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
        case REG_BINARY: return RRF_RT_REG_BINARY;
        case REG_DWORD: return RRF_RT_REG_DWORD;
        case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
        case REG_QWORD: return RRF_RT_REG_QWORD;
        default: return 0;
    }
}


// The bytes RegGetValueW answers for a value: strings terminated (REG_MULTI_SZ
// with its final empty string), REG_EXPAND_SZ expanded unless noExpand.
LSTATUS get_value_bytes(const RegValue& v, bool noExpand, DWORD* type, std::string* out) {
    *type = v.type;
    *out = v.data;
    if (!is_string_type(v.type)) return ERROR_SUCCESS;
    if (out->size() % 2 != 0) out->push_back('\0');
    auto ends_with_nul = [&](size_t n) {
        if (out->size() < 2 * n) return false;
        for (size_t i = out->size() - 2 * n; i < out->size(); ++i)
            if ((*out)[i] != '\0') return false;
        return true;
    };
    if (!ends_with_nul(1)) out->append(2, '\0');
    if (v.type == REG_MULTI_SZ && out->size() > 2 && !ends_with_nul(2)) out->append(2, '\0');
    if (v.type == REG_EXPAND_SZ && !noExpand) {
        std::u16string src(out->size() / 2, u'\0');
        std::memcpy(src.data(), out->data(), out->size());
        src.resize(std::char_traits<char16_t>::length(src.c_str()));
        DWORD need = ExpandEnvironmentStringsW(src.c_str(), nullptr, 0);
        if (need == 0) return ERROR_NOT_ENOUGH_MEMORY;
        std::u16string dst(need, u'\0');
        if (ExpandEnvironmentStringsW(src.c_str(), dst.data(), need) != need) return ERROR_NOT_ENOUGH_MEMORY;
        out->assign(reinterpret_cast<const char*>(dst.data()), static_cast<size_t>(need) * 2);
        *type = REG_SZ;
    }
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                                PVOID pvData, LPDWORD pcbData) {
    if ((dwFlags & RRF_RT_ANY) == 0 || (pvData != nullptr && pcbData == nullptr)) return ERROR_INVALID_PARAMETER;
    // Asking for REG_EXPAND_SZ by name needs RRF_NOEXPAND; RRF_RT_ANY does not.
    if ((dwFlags & RRF_RT_REG_EXPAND_SZ) != 0 && (dwFlags & RRF_NOEXPAND) == 0 &&
        (dwFlags & RRF_RT_ANY) != RRF_RT_ANY)
        return ERROR_INVALID_PARAMETER;
    const DWORD room = pcbData != nullptr ? *pcbData : 0;
    auto fail = [&](LSTATUS st) {
        if ((dwFlags & RRF_ZEROONFAILURE) != 0 && pvData != nullptr && room > 0) std::memset(pvData, 0, room);
        return st;
    };
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    HKEY key = hkey;
    HKEY opened = nullptr;
    if (lpSubKey != nullptr && *lpSubKey != 0) {
        LSTATUS st = RegOpenKeyExW(hkey, lpSubKey, 0, KEY_QUERY_VALUE, &opened);
        if (st != ERROR_SUCCESS) return fail(st);
        key = opened;
    }
    KeyRef k;
    std::vector<RegValue> values;
    LSTATUS st = load_key_values(key, KEY_QUERY_VALUE, &k, &values);
    if (opened != nullptr) RegCloseKey(opened);
    if (st != ERROR_SUCCESS) return fail(st);
    const RegValue* v = find_value(values, value_name(lpValue));
    if (v == nullptr) return fail(ERROR_FILE_NOT_FOUND);
    DWORD type = 0;
    std::string bytes;
    st = get_value_bytes(*v, (dwFlags & RRF_NOEXPAND) != 0, &type, &bytes);
    if (st != ERROR_SUCCESS) return fail(st);
    const DWORD allowed = dwFlags & RRF_RT_ANY;
    if ((allowed & rrf_type_bit(type)) == 0) return fail(ERROR_UNSUPPORTED_TYPE);
    // RRF_RT_DWORD / RRF_RT_QWORD take a binary value only of the number's size.
    if (type == REG_BINARY && allowed != RRF_RT_ANY && (allowed & (RRF_RT_REG_DWORD | RRF_RT_REG_QWORD)) != 0) {
        bool sizeOk = ((allowed & RRF_RT_REG_DWORD) != 0 && bytes.size() == 4) ||
                      ((allowed & RRF_RT_REG_QWORD) != 0 && bytes.size() == 8);
        if (!sizeOk) return fail(ERROR_DATATYPE_MISMATCH);
    }
    if (pdwType != nullptr) *pdwType = type;
    const DWORD cb = static_cast<DWORD>(bytes.size());
    if (pcbData != nullptr) *pcbData = cb;
    if (pvData == nullptr) return ERROR_SUCCESS;
    if (room < cb) return fail(ERROR_MORE_DATA);
    if (cb > 0) std::memcpy(pvData, bytes.data(), cb);
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------- enumeration and information

extern "C" LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                 LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
    if (lpClass != nullptr && lpcchClass == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    KeyRef k;
    LSTATUS st = resolve_for(hKey, KEY_ENUMERATE_SUB_KEYS, &k);
    if (st != ERROR_SUCCESS) return st;
    auto subs = list_subkeys(k.hostDir);
    if (dwIndex >= subs.size()) return ERROR_NO_MORE_ITEMS;
    const std::u16string& name = subs[dwIndex].first;
    if (name.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
    if (lpClass != nullptr && *lpcchClass < 1) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass != nullptr) lpClass[0] = 0;
    if (lpcchClass != nullptr) *lpcchClass = 0;
    if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

extern "C" LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                 LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    KeyRef k;
    std::vector<RegValue> values;
    LSTATUS st = load_key_values(hKey, KEY_QUERY_VALUE, &k, &values);
    if (st != ERROR_SUCCESS) return st;
    if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
    const RegValue& v = values[dwIndex];
    if (v.name.size() + 1 > *lpcchValueName) return ERROR_MORE_DATA;
    std::memcpy(lpValueName, v.name.c_str(), (v.name.size() + 1) * sizeof(WCHAR));
    *lpcchValueName = static_cast<DWORD>(v.name.size());
    if (lpType != nullptr) *lpType = v.type;
    return copy_data(v, lpData, lpcbData);
}

extern "C" LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                    LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                    LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                    LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
    if (lpReserved != nullptr || (lpClass != nullptr && lpcchClass == nullptr)) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> guard(g_regLock);
    KeyRef k;
    std::vector<RegValue> values;
    LSTATUS st = load_key_values(hKey, KEY_QUERY_VALUE, &k, &values);
    if (st != ERROR_SUCCESS) return st;
    auto subs = list_subkeys(k.hostDir);
    if (lpClass != nullptr) {
        if (*lpcchClass < 1) return ERROR_MORE_DATA;
        lpClass[0] = 0;
    }
    if (lpcchClass != nullptr) *lpcchClass = 0;
    DWORD maxSub = 0, maxName = 0, maxData = 0;
    for (const auto& s : subs) maxSub = std::max(maxSub, static_cast<DWORD>(s.first.size()));
    for (const RegValue& v : values) {
        maxName = std::max(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (lpcSubKeys != nullptr) *lpcSubKeys = static_cast<DWORD>(subs.size());
    if (lpcbMaxSubKeyLen != nullptr) *lpcbMaxSubKeyLen = maxSub;
    if (lpcbMaxClassLen != nullptr) *lpcbMaxClassLen = 0;
    if (lpcValues != nullptr) *lpcValues = static_cast<DWORD>(values.size());
    if (lpcbMaxValueNameLen != nullptr) *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen != nullptr) *lpcbMaxValueLen = maxData;
    // Keys carry no security descriptor of their own here.
    if (lpcbSecurityDescriptor != nullptr) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}
