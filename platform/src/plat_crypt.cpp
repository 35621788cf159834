// Data protection: CryptProtectData and CryptUnprotectData over libsodium's
// XChaCha20-Poly1305 (authenticated encryption with associated data).
//
// Keys: one random key per user, kept in
//   C:\Users\<user>\AppData\Roaming\Microsoft\Protect\MasterKey,
// one for the spooler's own identity (local system: a thread after
// RevertToPrinterSelf, until ImpersonatePrinterClient), whose user scope is
// its own and never the client's, kept in
//   C:\Windows\System32\Microsoft\Protect\S-1-5-18\User\MasterKey,
// and one per machine root (CRYPTPROTECT_LOCAL_MACHINE), kept in
//   C:\Windows\System32\Microsoft\Protect\S-1-5-18\MasterKey.
// A key file is made on the first protect of its scope: written to a
// temporary file in the same folder (owner-only host rights), flushed, then
// linked under its name, which fails when another process or thread made it
// first; that one's key is then used. Key files are never rewritten. An
// unprotect never makes a key.
//
// Key file (KEY_FILE_SIZE bytes): "QMK1", 16-byte key id, 32-byte key.
//
// Blob (little-endian):
//   offset  0  4   signature "QDP1"
//   offset  4  4   flags: CRYPTPROTECT_LOCAL_MACHINE for the machine scope
//   offset  8  16  id of the key that sealed it
//   offset 24  4   description size in bytes (UTF-16 with terminator; 0 none)
//   offset 28  4   sealed size (data + 16-byte tag)
//   offset 32  24  nonce
//   offset 56  description, then the sealed data
// The associated data is the blob's first 56 + description bytes, the scope
// binding ("M"; "S" for local system's user scope; or "U" and the user name
// in upper case) and the optional
// entropy, each of the last two preceded by its 4-byte length. So a changed
// header, description, scope or entropy, or another user's blob, never opens.
//
// Takes no lock: key creation is settled by the file system's link.

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dpapi.h"
#include "errhandlingapi.h"
#include "plat_internal.h"
#include "plat_test.h"
#include "shlobj.h"
#include "sysinfoapi.h"
#include "winbase_mem.h"
#include "winnt.h"

namespace {

constexpr char kKeyMagic[4] = {'Q', 'M', 'K', '1'};
constexpr char kBlobMagic[4] = {'Q', 'D', 'P', '1'};
constexpr size_t KEY_ID_SIZE = 16;
constexpr size_t KEY_SIZE = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t KEY_FILE_SIZE = sizeof kKeyMagic + KEY_ID_SIZE + KEY_SIZE;
static_assert(KEY_SIZE == 32);

constexpr size_t BLOB_FLAGS_AT = 4;
constexpr size_t BLOB_KEY_ID_AT = 8;
constexpr size_t BLOB_DESCR_SIZE_AT = 24;
constexpr size_t BLOB_SEALED_SIZE_AT = 28;
constexpr size_t BLOB_NONCE_AT = 32;
constexpr size_t NONCE_SIZE = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t BLOB_HEADER_SIZE = BLOB_NONCE_AT + NONCE_SIZE;
constexpr size_t TAG_SIZE = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(BLOB_HEADER_SIZE == 56 && TAG_SIZE == 16);

// Blobs above this size are refused as they are made and as they are read.
constexpr uint64_t MAX_BLOB_SIZE = 64u * 1024 * 1024;

constexpr DWORD kKnownFlags = CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_CRED_SYNC |
                              CRYPTPROTECT_AUDIT | CRYPTPROTECT_NO_RECOVERY | CRYPTPROTECT_VERIFY_PROTECTION |
                              CRYPTPROTECT_CRED_REGENERATE;

const char kKeyFileName[] = "MasterKey";

struct Key {
    BYTE id[KEY_ID_SIZE];
    BYTE bytes[KEY_SIZE];
    ~Key() { sodium_memzero(this, sizeof *this); }
};

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

void put_u32(BYTE* at, uint32_t v) { std::memcpy(at, &v, 4); }
uint32_t get_u32(const BYTE* at) {
    uint32_t v = 0;
    std::memcpy(&v, at, 4);
    return v;
}

// Whether the calling thread's user scope is local system's (the spooler's
// own identity) rather than the machine profile's user.
bool as_local_system() { return PlatGetThreadIdentity() == PLAT_IDENTITY_SPOOLER; }

// The Windows folder of a scope's key.
std::u16string key_folder(bool machine) {
    WCHAR path[MAX_PATH] = {};
    if (machine || as_local_system()) {
        const UINT n = GetSystemDirectoryW(path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return u"";
        const std::u16string folder = std::u16string(path) + u"\\Microsoft\\Protect\\S-1-5-18";
        return machine ? folder : folder + u"\\User";
    }
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path)))
        return u"";
    return std::u16string(path) + u"\\Microsoft\\Protect";
}

// Reads a key file: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when there is none,
// NTE_BAD_KEY_STATE when it is not a key file, or the read's error.
DWORD read_key(const std::string& path, Key* key) {
    std::string bytes;
    const DWORD rc = PlatReadHostFile(path, &bytes);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return ERROR_FILE_NOT_FOUND;
    DWORD result = rc;
    if (rc == ERROR_SUCCESS) {
        if (bytes.size() != KEY_FILE_SIZE || std::memcmp(bytes.data(), kKeyMagic, sizeof kKeyMagic) != 0) {
            result = static_cast<DWORD>(NTE_BAD_KEY_STATE);
        } else {
            std::memcpy(key->id, bytes.data() + sizeof kKeyMagic, KEY_ID_SIZE);
            std::memcpy(key->bytes, bytes.data() + sizeof kKeyMagic + KEY_ID_SIZE, KEY_SIZE);
        }
    }
    sodium_memzero(bytes.data(), bytes.size());
    return result;
}

// Makes a new key file at path unless one is there already; either way *key
// is the key the file holds afterwards.
DWORD create_key(const std::string& dir, const std::string& path, Key* key) {
    if (!PlatMakeHostDirs(dir)) return PlatErrorFromErrno(errno);
    std::string tmp = dir + "/.~qkey" + std::to_string(getpid()) + "_XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());  // owner-only rights
    if (fd < 0) return PlatErrorFromErrno(errno);
    BYTE record[KEY_FILE_SIZE];
    std::memcpy(record, kKeyMagic, sizeof kKeyMagic);
    randombytes_buf(record + sizeof kKeyMagic, KEY_ID_SIZE);
    crypto_aead_xchacha20poly1305_ietf_keygen(record + sizeof kKeyMagic + KEY_ID_SIZE);
    DWORD result = ERROR_SUCCESS;
    DWORD fault = 0;
    if (PlatFaultHit(PLAT_FAULT_WRITE_FILE, &fault)) {
        result = fault;
    } else if (write(fd, record, sizeof record) != static_cast<ssize_t>(sizeof record) || fsync(fd) != 0) {
        result = PlatErrorFromErrno(errno != 0 ? errno : EIO);
    }
    sodium_memzero(record, sizeof record);
    close(fd);
    if (result == ERROR_SUCCESS && link(name.data(), path.c_str()) != 0 && errno != EEXIST)
        result = PlatErrorFromErrno(errno);
    unlink(name.data());
    if (result != ERROR_SUCCESS) return result;
    // Ours, or the one another writer linked first.
    const DWORD rc = read_key(path, key);
    return rc == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(NTE_BAD_KEY_STATE) : rc;
}

// The key of a scope; `create` makes it when the scope has none yet.
DWORD scope_key(bool machine, bool create, Key* key) {
    const std::u16string folder = key_folder(machine);
    std::string dir;
    if (folder.empty() || PlatMapPath(folder.c_str(), &dir) != ERROR_SUCCESS) return ERROR_PATH_NOT_FOUND;
    const std::string path = dir + "/" + kKeyFileName;
    DWORD rc = read_key(path, key);
    if (rc == ERROR_FILE_NOT_FOUND) rc = create ? create_key(dir, path, key) : static_cast<DWORD>(NTE_BAD_KEY_STATE);
    return rc;
}

// The associated data of a blob whose header and description are `head`.
std::vector<BYTE> associated_data(const BYTE* head, size_t cbHead, bool machine, const DATA_BLOB* entropy) {
    std::vector<BYTE> ad(head, head + cbHead);
    std::string binding = machine ? "M" : "S";
    if (!machine && !as_local_system()) {
        const std::u16string user = PlatUtf8ToUtf16(PlatProfile("UserName"));
        std::u16string upper;
        for (WCHAR c : user) upper.push_back(PlatUpcase(c));
        binding = "U" + PlatUtf16ToUtf8(upper.c_str(), upper.size());
    }
    BYTE len[4];
    put_u32(len, static_cast<uint32_t>(binding.size()));
    ad.insert(ad.end(), len, len + 4);
    ad.insert(ad.end(), binding.begin(), binding.end());
    const DWORD cbEntropy = entropy != nullptr && entropy->pbData != nullptr ? entropy->cbData : 0;
    put_u32(len, cbEntropy);
    ad.insert(ad.end(), len, len + 4);
    if (cbEntropy > 0) ad.insert(ad.end(), entropy->pbData, entropy->pbData + cbEntropy);
    return ad;
}

// The checks both calls share; ERROR_SUCCESS when the call may go on.
DWORD check_call(const DATA_BLOB* in, const DATA_BLOB* entropy, PVOID reserved,
                 const CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DWORD promptFlag) {
    if (in == nullptr || (in->pbData == nullptr && in->cbData > 0) || reserved != nullptr ||
        (flags & ~kKnownFlags) != 0)
        return ERROR_INVALID_PARAMETER;
    if (entropy != nullptr && entropy->pbData == nullptr && entropy->cbData > 0) return ERROR_INVALID_PARAMETER;
    if ((flags & (CRYPTPROTECT_CRED_SYNC | CRYPTPROTECT_CRED_REGENERATE)) != 0) return ERROR_NOT_SUPPORTED;
    if (prompt != nullptr) {
        if (prompt->cbSize != sizeof(CRYPTPROTECT_PROMPTSTRUCT)) return ERROR_INVALID_PARAMETER;
        if ((prompt->dwPromptFlags & promptFlag) != 0)
            return (flags & CRYPTPROTECT_UI_FORBIDDEN) != 0 ? ERROR_PASSWORD_RESTRICTION : ERROR_NOT_SUPPORTED;
    }
    if (sodium_init() < 0) return static_cast<DWORD>(NTE_FAIL);
    return ERROR_SUCCESS;
}

void clear_out(DATA_BLOB* out) {
    if (out != nullptr) *out = DATA_BLOB{0, nullptr};
}

// A LocalAlloc block of n bytes (at least one, so that an empty result still
// has an address); null with ERROR_NOT_ENOUGH_MEMORY.
BYTE* alloc_out(size_t n) { return static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, n > 0 ? n : 1)); }

}  // namespace

extern "C" BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy,
                                 PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                                 DATA_BLOB* pDataOut) {
    clear_out(pDataOut);
    if (pDataOut == nullptr) return fail(ERROR_INVALID_PARAMETER);
    DWORD rc = check_call(pDataIn, pOptionalEntropy, pvReserved, pPromptStruct, dwFlags, CRYPTPROTECT_PROMPT_ON_PROTECT);
    if (rc != ERROR_SUCCESS) return fail(rc);
    const bool machine = (dwFlags & CRYPTPROTECT_LOCAL_MACHINE) != 0;
    const uint64_t cbDescr =
        szDataDescr != nullptr ? (std::char_traits<char16_t>::length(szDataDescr) + 1) * sizeof(WCHAR) : 0;
    const uint64_t cbSealed = static_cast<uint64_t>(pDataIn->cbData) + TAG_SIZE;
    const uint64_t total = BLOB_HEADER_SIZE + cbDescr + cbSealed;
    if (total > MAX_BLOB_SIZE) return fail(ERROR_INVALID_PARAMETER);

    Key key;
    rc = scope_key(machine, true, &key);
    if (rc != ERROR_SUCCESS) return fail(rc);
    BYTE* blob = alloc_out(static_cast<size_t>(total));
    if (blob == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(blob, kBlobMagic, sizeof kBlobMagic);
    put_u32(blob + BLOB_FLAGS_AT, machine ? CRYPTPROTECT_LOCAL_MACHINE : 0);
    std::memcpy(blob + BLOB_KEY_ID_AT, key.id, KEY_ID_SIZE);
    put_u32(blob + BLOB_DESCR_SIZE_AT, static_cast<uint32_t>(cbDescr));
    put_u32(blob + BLOB_SEALED_SIZE_AT, static_cast<uint32_t>(cbSealed));
    randombytes_buf(blob + BLOB_NONCE_AT, NONCE_SIZE);
    if (cbDescr > 0) std::memcpy(blob + BLOB_HEADER_SIZE, szDataDescr, static_cast<size_t>(cbDescr));
    const size_t cbHead = BLOB_HEADER_SIZE + static_cast<size_t>(cbDescr);
    const std::vector<BYTE> ad = associated_data(blob, cbHead, machine, pOptionalEntropy);
    unsigned long long sealed = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(blob + cbHead, &sealed, pDataIn->pbData, pDataIn->cbData, ad.data(),
                                               ad.size(), nullptr, blob + BLOB_NONCE_AT, key.bytes);
    pDataOut->pbData = blob;
    pDataOut->cbData = static_cast<DWORD>(total);
    return TRUE;
}

extern "C" BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy,
                                   PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                                   DATA_BLOB* pDataOut) {
    clear_out(pDataOut);
    if (ppszDataDescr != nullptr) *ppszDataDescr = nullptr;
    if (pDataOut == nullptr) return fail(ERROR_INVALID_PARAMETER);
    DWORD rc =
        check_call(pDataIn, pOptionalEntropy, pvReserved, pPromptStruct, dwFlags, CRYPTPROTECT_PROMPT_ON_UNPROTECT);
    if (rc != ERROR_SUCCESS) return fail(rc);

    // The layout, with every size checked against the bytes there.
    const BYTE* blob = pDataIn->pbData;
    const uint64_t cbBlob = pDataIn->cbData;
    if (cbBlob < BLOB_HEADER_SIZE + TAG_SIZE || cbBlob > MAX_BLOB_SIZE ||
        std::memcmp(blob, kBlobMagic, sizeof kBlobMagic) != 0)
        return fail(ERROR_INVALID_DATA);
    const uint32_t flags = get_u32(blob + BLOB_FLAGS_AT);
    const uint64_t cbDescr = get_u32(blob + BLOB_DESCR_SIZE_AT);
    const uint64_t cbSealed = get_u32(blob + BLOB_SEALED_SIZE_AT);
    if ((flags & ~static_cast<uint32_t>(CRYPTPROTECT_LOCAL_MACHINE)) != 0 || cbDescr % sizeof(WCHAR) != 0 ||
        cbSealed < TAG_SIZE || BLOB_HEADER_SIZE + cbDescr + cbSealed != cbBlob)
        return fail(ERROR_INVALID_DATA);
    const size_t cbHead = BLOB_HEADER_SIZE + static_cast<size_t>(cbDescr);
    if (cbDescr > 0) {
        WCHAR last = 0;
        std::memcpy(&last, blob + cbHead - sizeof(WCHAR), sizeof last);
        if (last != 0) return fail(ERROR_INVALID_DATA);
    }

    const bool machine = (flags & CRYPTPROTECT_LOCAL_MACHINE) != 0;
    Key key;
    rc = scope_key(machine, false, &key);
    if (rc != ERROR_SUCCESS) return fail(rc == ERROR_PATH_NOT_FOUND ? static_cast<DWORD>(NTE_BAD_KEY_STATE) : rc);
    if (std::memcmp(key.id, blob + BLOB_KEY_ID_AT, KEY_ID_SIZE) != 0) return fail(static_cast<DWORD>(NTE_BAD_KEY_STATE));

    const size_t cbData = static_cast<size_t>(cbSealed) - TAG_SIZE;
    BYTE* data = alloc_out(cbData);
    if (data == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    const std::vector<BYTE> ad = associated_data(blob, cbHead, machine, pOptionalEntropy);
    unsigned long long opened = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(data, &opened, nullptr, blob + cbHead, cbSealed, ad.data(), ad.size(),
                                                   blob + BLOB_NONCE_AT, key.bytes) != 0) {
        sodium_memzero(data, cbData > 0 ? cbData : 1);
        LocalFree(data);
        return fail(ERROR_INVALID_DATA);
    }
    if (ppszDataDescr != nullptr) {
        const size_t cbCopy = cbDescr > 0 ? static_cast<size_t>(cbDescr) : sizeof(WCHAR);
        auto* descr = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, cbCopy));
        if (descr == nullptr) {
            sodium_memzero(data, cbData > 0 ? cbData : 1);
            LocalFree(data);
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        if (cbDescr > 0) std::memcpy(descr, blob + BLOB_HEADER_SIZE, cbCopy);
        *ppszDataDescr = descr;
    }
    pDataOut->pbData = data;
    pDataOut->cbData = static_cast<DWORD>(opened);
    return TRUE;
}
