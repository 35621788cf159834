// Secrets: the secret items and value names, the transfer filter, the
// protect/unprotect pair over the platform's data protection, and the sealed
// forms of a printer-data value and of an INI value.
//
// Reads and writes only the printer-data values and INI keys its callers
// name; takes no lock (callers that write settings hold the settings mutex).
// Every buffer that held clear secret bytes is cleared before it is freed.

#include "settings/stg_secrets.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "option/option.h"
#include "settings/settings.h"
#include "wcrt.h"
#include "wincrypt.h"
#include "windows.h"

namespace {

// The secret items, in id order.
constexpr uint16_t kSecretItems[] = {
    ITEM_qdmUserCode,                     // 203
    ITEM_qdmJOBPassword,                  // 207
    ITEM_qdmStoredPassword,               // 208
    ITEM_qdmSavePrintPassword,            // 610
    ITEM_qdmPrintAndSavePassword,         // 682
    ITEM_wdmAuthenticationPassword,       // 1113
    ITEM_wdmAuthenticationNetworkKey,     // 1114
    ITEM_wdmChkAuthenticationPassword,    // 1115, the confirmation copy of 1113
    ITEM_wdmChkAuthenticationNetworkKey,  // 1116, the confirmation copy of 1114
    ITEM_IDC_PASSWORD_INPUT_EDIT_PASSWORD,  // 1552, the confirmation copy of 207
    ITEM_qdmLogCode,                      // 10003
    ITEM_qdmDllLogCode,                   // 10273
};

// Value names of user codes that no item names.
const WCHAR* const kSecretValueNames[] = {TEXT("UserCode"), TEXT("UserCodeString"), TEXT("MRUUserCode")};

// Room beyond the clear bytes that a sealed printer-data value may take (tag
// and the platform's blob overhead); a larger value is refused unread.
constexpr DWORD kSealedValueSlack = 4096;

// ---------------------------------------------------------------- base64

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

size_t base64_length(size_t bytes) { return (bytes + 2) / 3 * 4; }

void base64_encode(const BYTE* data, size_t n, WCHAR* out) {
    size_t o = 0;
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t b0 = data[i];
        const uint32_t b1 = i + 1 < n ? data[i + 1] : 0;
        const uint32_t b2 = i + 2 < n ? data[i + 2] : 0;
        const uint32_t word = (b0 << 16) | (b1 << 8) | b2;
        out[o++] = static_cast<WCHAR>(kBase64[(word >> 18) & 63]);
        out[o++] = static_cast<WCHAR>(kBase64[(word >> 12) & 63]);
        out[o++] = i + 1 < n ? static_cast<WCHAR>(kBase64[(word >> 6) & 63]) : TEXT('=');
        out[o++] = i + 2 < n ? static_cast<WCHAR>(kBase64[word & 63]) : TEXT('=');
    }
    out[o] = 0;
}

int base64_value(WCHAR c) {
    if (c >= TEXT('A') && c <= TEXT('Z')) return c - TEXT('A');
    if (c >= TEXT('a') && c <= TEXT('z')) return c - TEXT('a') + 26;
    if (c >= TEXT('0') && c <= TEXT('9')) return c - TEXT('0') + 52;
    if (c == TEXT('+')) return 62;
    if (c == TEXT('/')) return 63;
    return -1;
}

// Strict decoding: whole groups of four, padding only at the end. False for
// anything else.
bool base64_decode(const WCHAR* text, size_t len, std::vector<BYTE>* out) {
    out->clear();
    if (len == 0 || len % 4 != 0) return false;
    for (size_t i = 0; i < len; i += 4) {
        const bool last = i + 4 == len;
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const WCHAR c = text[i + k];
            if (c == TEXT('=') && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return false;  // data after padding
            v[k] = base64_value(c);
            if (v[k] < 0) return false;
        }
        const uint32_t word = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                              (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
        out->push_back(static_cast<BYTE>(word >> 16));
        if (pad < 2) out->push_back(static_cast<BYTE>(word >> 8));
        if (pad < 1) out->push_back(static_cast<BYTE>(word));
    }
    return true;
}

// ---------------------------------------------------------------- helpers

bool same_name(const WCHAR* a, const WCHAR* b) { return a != nullptr && b != nullptr && lstrcmpiW(a, b) == 0; }

bool has_tag(const BYTE* value, DWORD size) {
    return size > sizeof SECRET_VALUE_TAG && std::memcmp(value, SECRET_VALUE_TAG, sizeof SECRET_VALUE_TAG) == 0;
}

bool starts_with_prefix(const WCHAR* text) {
    const size_t n = std::size(SECRET_TEXT_PREFIX) - 1;
    for (size_t i = 0; i < n; ++i)
        if (text[i] != SECRET_TEXT_PREFIX[i]) return false;
    return true;
}

// A vector whose bytes are cleared when it goes out of scope.
template <class T>
struct Wiped : std::vector<T> {
    using std::vector<T>::vector;
    ~Wiped() {
        if (!this->empty()) SecureZeroMemory(this->data(), this->size() * sizeof(T));
    }
};

}  // namespace

// ---------------------------------------------------------------- which values are secrets

BOOL StgIsSecretItem(uint16_t id) {
    for (uint16_t s : kSecretItems)
        if (s == id) return TRUE;
    return FALSE;
}

BOOL StgRstFilterNoSecrets(uint16_t id) { return id != 0 && !StgIsSecretItem(id); }

BOOL StgIsSecretValueName(const WCHAR* name) {
    if (name == nullptr || name[0] == 0) return FALSE;
    for (const WCHAR* fixed : kSecretValueNames)
        if (same_name(name, fixed)) return TRUE;
    const ContextTemplate* templ = OptGetContextTemplate();
    if (templ == nullptr || templ->items == nullptr) return FALSE;
    for (uint16_t i = 0; i < templ->itemCount; ++i) {
        const ItemDefinition& row = templ->items[i];
        if (!StgIsSecretItem(static_cast<uint16_t>(row.id))) continue;
        if (same_name(name, row.name) || same_name(name, row.key)) return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------- the pair

BOOL StgProtectSecret(const void* data, DWORD cb, DWORD scope, BYTE** blob, DWORD* cbBlob) {
    if (blob == nullptr || cbBlob == nullptr) return FALSE;
    *blob = nullptr;
    *cbBlob = 0;
    if ((data == nullptr && cb > 0) || (scope != STG_SECRET_MACHINE && scope != STG_SECRET_USER)) return FALSE;
    BYTE none = 0;
    DATA_BLOB in{cb, cb > 0 ? static_cast<BYTE*>(const_cast<void*>(data)) : &none};
    DATA_BLOB out{};
    const DWORD flags = CRYPTPROTECT_UI_FORBIDDEN | (scope == STG_SECRET_MACHINE ? CRYPTPROTECT_LOCAL_MACHINE : 0);
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, flags, &out)) return FALSE;
    *blob = out.pbData;
    *cbBlob = out.cbData;
    return TRUE;
}

BOOL StgUnprotectSecret(const BYTE* blob, DWORD cbBlob, BYTE** data, DWORD* cb) {
    if (data == nullptr || cb == nullptr) return FALSE;
    *data = nullptr;
    *cb = 0;
    if (blob == nullptr || cbBlob == 0) return FALSE;
    DATA_BLOB in{cbBlob, const_cast<BYTE*>(blob)};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return FALSE;
    *data = out.pbData;
    *cb = out.cbData;
    return TRUE;
}

void StgFreeSecret(BYTE* block, DWORD cb) {
    if (block == nullptr) return;
    if (cb > 0) SecureZeroMemory(block, cb);
    LocalFree(block);
}

// ---------------------------------------------------------------- printer data

BOOL StgWriteSecretPrinterData(HANDLE printer, const WCHAR* valueName, const void* data, DWORD cb) {
    if (printer == nullptr || valueName == nullptr) return FALSE;
    BYTE* blob = nullptr;
    DWORD cbBlob = 0;
    if (!StgProtectSecret(data, cb, STG_SECRET_MACHINE, &blob, &cbBlob)) return FALSE;
    std::vector<BYTE> value(sizeof SECRET_VALUE_TAG + cbBlob);
    std::memcpy(value.data(), SECRET_VALUE_TAG, sizeof SECRET_VALUE_TAG);
    std::memcpy(value.data() + sizeof SECRET_VALUE_TAG, blob, cbBlob);
    StgFreeSecret(blob, cbBlob);
    return StgWritePrinterDataBinary(printer, value.data(), static_cast<DWORD>(value.size()), valueName);
}

BOOL StgReadSecretPrinterData(HANDLE printer, const WCHAR* valueName, void* data, DWORD cb, DWORD clearType) {
    if (data == nullptr || cb == 0) return FALSE;
    std::memset(data, 0, cb);
    if (printer == nullptr || valueName == nullptr || cb > 0xFFFFFFFFu - kSealedValueSlack) return FALSE;
    Wiped<BYTE> value(cb + kSealedValueSlack, 0);
    DWORD size = 0;
    DWORD type = 0;
    if (!StgReadPrinterData(printer, value.data(), static_cast<DWORD>(value.size()), valueName, &size, &type))
        return FALSE;
    if (type == REG_BINARY && has_tag(value.data(), size)) {
        BYTE* clear = nullptr;
        DWORD cbClear = 0;
        if (!StgUnprotectSecret(value.data() + sizeof SECRET_VALUE_TAG, size - sizeof SECRET_VALUE_TAG, &clear,
                                &cbClear))
            return FALSE;
        const bool fits = cbClear == cb;
        if (fits) std::memcpy(data, clear, cb);
        StgFreeSecret(clear, cbClear);
        return fits ? TRUE : FALSE;
    }
    if (type != clearType || size != cb) return FALSE;
    // Found in clear: taken, and from now on kept sealed.
    std::memcpy(data, value.data(), cb);
    StgWriteSecretPrinterData(printer, valueName, data, cb);
    return TRUE;
}

// ---------------------------------------------------------------- INI values

namespace {

// Characters of a stored value the empty-write check reads: far beyond any
// sealed text the driver writes (a longer value is cut and does not open).
constexpr DWORD kProbeCch = 0x10000;

// Whether key of section in file holds a sealed text that does not open for
// the caller: another user's (or the spooler's), another machine's, or a
// damaged one.
bool sealed_but_closed(const WCHAR* section, const WCHAR* key, const WCHAR* file) {
    Wiped<WCHAR> value(kProbeCch, 0);
    const DWORD len = StgIniReadString(section, key, TEXT(""), value.data(), kProbeCch, file);
    const size_t prefix = std::size(SECRET_TEXT_PREFIX) - 1;
    if (len < prefix || !starts_with_prefix(value.data())) return false;
    Wiped<BYTE> blob;
    if (!base64_decode(value.data() + prefix, len - prefix, &blob)) return true;
    BYTE* clear = nullptr;
    DWORD cbClear = 0;
    if (!StgUnprotectSecret(blob.data(), static_cast<DWORD>(blob.size()), &clear, &cbClear)) return true;
    StgFreeSecret(clear, cbClear);
    return false;
}

}  // namespace

BOOL StgWriteSecretIni(const WCHAR* section, const WCHAR* key, const WCHAR* text, DWORD scope, const WCHAR* file) {
    if (key == nullptr || text == nullptr || file == nullptr) return FALSE;
    if (text[0] == 0) {
        // The empty text of a reader that could not open the stored value
        // (another user's) never replaces that value.
        if (sealed_but_closed(section, key, file)) return TRUE;
        return StgIniWriteString(section, key, TEXT(""), file);
    }
    const DWORD cb = static_cast<DWORD>(lstrlenW(text)) * sizeof(WCHAR);
    BYTE* blob = nullptr;
    DWORD cbBlob = 0;
    if (!StgProtectSecret(text, cb, scope, &blob, &cbBlob)) return FALSE;
    const size_t prefix = std::size(SECRET_TEXT_PREFIX) - 1;
    std::vector<WCHAR> sealed(prefix + base64_length(cbBlob) + 1, 0);
    std::memcpy(sealed.data(), SECRET_TEXT_PREFIX, prefix * sizeof(WCHAR));
    base64_encode(blob, cbBlob, sealed.data() + prefix);
    StgFreeSecret(blob, cbBlob);
    return StgIniWriteString(section, key, sealed.data(), file);
}

BOOL StgReadSecretIni(const WCHAR* section, const WCHAR* key, WCHAR* text, DWORD cch, DWORD scope, const WCHAR* file) {
    if (text == nullptr || cch == 0) return FALSE;
    text[0] = 0;
    if (key == nullptr || file == nullptr || cch > 0x100000) return FALSE;
    // Room for the sealed form of a text that fills the caller's buffer (with
    // the blob's overhead), and one character more to see a longer value.
    const size_t prefix = std::size(SECRET_TEXT_PREFIX) - 1;
    const size_t room = prefix + base64_length(static_cast<size_t>(cch) * sizeof(WCHAR) + kSealedValueSlack) + 2;
    Wiped<WCHAR> value(room, 0);
    const DWORD len = StgIniReadString(section, key, TEXT(""), value.data(), static_cast<DWORD>(room), file);
    if (len == 0) return FALSE;
    if (len >= prefix && starts_with_prefix(value.data())) {
        Wiped<BYTE> blob;
        if (len + 1 >= room || !base64_decode(value.data() + prefix, len - prefix, &blob)) return FALSE;
        BYTE* clear = nullptr;
        DWORD cbClear = 0;
        if (!StgUnprotectSecret(blob.data(), static_cast<DWORD>(blob.size()), &clear, &cbClear)) return FALSE;
        if (cbClear % sizeof(WCHAR) != 0) {
            StgFreeSecret(clear, cbClear);
            return FALSE;
        }
        const DWORD chars = cbClear / sizeof(WCHAR);
        const DWORD keep = chars < cch - 1 ? chars : cch - 1;
        std::memcpy(text, clear, keep * sizeof(WCHAR));
        text[keep] = 0;
        StgFreeSecret(clear, cbClear);
        // A text with a NUL inside ends there, as a profile value would.
        return text[0] != 0 ? TRUE : FALSE;
    }
    // Found in clear: taken (cut to the buffer), and from now on kept sealed.
    lstrcpynW(text, value.data(), static_cast<int>(cch));
    StgWriteSecretIni(section, key, value.data(), scope, file);
    return TRUE;
}

// ---------------------------------------------------------------- value blocks

BOOL StgClearSecretItems(const DriverContext* ctx, uint8_t* block, size_t cbBlock) {
    const uint8_t* base = OptGetValueBlock(ctx);
    if (base == nullptr || block == nullptr) return FALSE;
    if (cbBlock > VALUE_BLOCK_SIZE) cbBlock = VALUE_BLOCK_SIZE;
    BOOL found = FALSE;
    for (uint16_t id : kSecretItems) {
        const ItemRecord* item = OptFindItem(ctx, id);
        const uint8_t* at = item != nullptr ? OptGetItemAddress(ctx, item) : nullptr;
        if (at == nullptr || at < base) continue;
        const size_t offset = static_cast<size_t>(at - base);
        const size_t width = ItemTypeWidth(item->type);
        if (offset > cbBlock || width > cbBlock - offset) continue;
        for (size_t i = 0; i < width; ++i)
            if (block[offset + i] != 0) found = TRUE;
        SecureZeroMemory(block + offset, width);
    }
    return found;
}
