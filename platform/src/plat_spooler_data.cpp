// Printer data (keys and typed values of a printer), the machine's forms, and
// the per-printer write switch of the test controls.
//
// Reads and writes <root>/spool/printers/P<n>/data.bin and
// <root>/spool/forms/forms.txt. Every export holds SplLock.
//
// data.bin: "QPD1", then records in creation order, integers u32 little-endian:
//   key:   1, cchKey, key (UTF-16)
//   value: 2, cchKey, key, cchName, name, type, cb, cb bytes
// A value's key has a key record before it; names hold no NUL.
// The parsed data.bin of each printer is kept in the spooler's cache
// (plat_spooler_internal.h); readers share it, writers change a copy.

#include <cstring>
#include <map>

#include "errhandlingapi.h"
#include "plat_spooler_internal.h"
#include "winreg.h"

namespace {

// Serves two stores behind the spooler API: typed values under a printer's keys, and a
// machine-wide list of forms. A data call enters through SplEntry, checks its arguments and
// handle, then gets a shared Data through load_data. Writers edit a private copy and hand it to
// save_data, which writes the file and replaces the cached value in one step. Forms calls enter
// through FormCall and read forms.txt on each call that needs the user forms, with the built-in
// table placed before them or checked beside them. The data exports return an error code; the
// forms exports return BOOL and report through SplFail.
const char kDataMagic[4] = {'Q', 'P', 'D', '1'};
const char16_t kDriverDataKey[] = u"PrinterDriverData";
// Reader::text applies this limit to keys as well as value names, so a stored string of 16383
// characters is read and one of 16384 makes the file invalid.
constexpr size_t kMaxValueName = 16383;    // characters, as the registry
constexpr size_t kMaxKeyPath = 1024;       // characters
// 16777216 bytes. set_data accepts exactly this size and refuses one byte more; parse_data does
// not apply the limit and only checks that the bytes are present in the file.
constexpr DWORD kMaxValueBytes = 1u << 24;  // refuse anything larger

struct Value {
    std::u16string key, name;
    DWORD type = 0;
    std::string bytes;
};
// Rules kept by parse_data and the writers: no two keys are the same by SplSameName, no two values
// share both key and name, and the key of a value is found in keys. Code that removes a key must
// remove its values too, or the saved file will be refused when it is next parsed.
struct Data {
    std::vector<std::u16string> keys;  // full paths, creation order
    std::vector<Value> values;         // creation order
};
typedef std::shared_ptr<const Data> DataPtr;

// Lives in memory only and is keyed by folder, not by printer name. A folder with no entry may be
// written. Use it only while SplLock is held.
std::map<std::string, bool> g_readOnly;  // printer folder -> writes refused

// ---------------------------------------------------------------- data.bin

void put_u32(std::string* out, DWORD v) { out->append(reinterpret_cast<const char*>(&v), sizeof v); }
// The count is in characters, not bytes, and no terminator is written. With its leading kind, a
// key record for "A" is 01 00 00 00, 01 00 00 00, 41 00: ten bytes in all.
void put_text(std::string* out, const std::u16string& s) {
    put_u32(out, static_cast<DWORD>(s.size()));
    out->append(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(WCHAR));
}

// A cursor over bytes it does not own, so the string must outlive it. pos never passes
// bytes.size(), which keeps the unsigned subtractions below from wrapping. After a false return
// the position and the output may already have changed, so the caller has to give up on the whole
// file.
struct Reader {
    const std::string& bytes;
    size_t pos;
    bool u32(DWORD* v) {
        if (bytes.size() - pos < sizeof *v) return false;
        // Copies the bytes as they lie, the counterpart of put_u32; on a little-endian host this
        // is the order of the file. memcpy is used because pos need not be aligned for a DWORD.
        std::memcpy(v, bytes.data() + pos, sizeof *v);
        pos += sizeof *v;
        return true;
    }
    bool text(std::u16string* s) {
        DWORD cch;
        // The remaining bytes are divided rather than cch multiplied, so the test cannot overflow.
        // With 5 bytes left there is room for 2 characters, and a count of 3 is refused before
        // anything is resized or copied.
        if (!u32(&cch) || cch > kMaxValueName || (bytes.size() - pos) / sizeof(WCHAR) < cch) return false;
        s->resize(cch);
        std::memcpy(s->data(), bytes.data() + pos, cch * sizeof(WCHAR));
        pos += cch * sizeof(WCHAR);
        // A NUL inside a name would cut it short for callers that receive it as a C string, and
        // would break the NUL-separated list of EnumPrinterKeyW.
        return s->find(u'\0') == std::u16string::npos;
    }
};

// Returns the index in keys, or -1. The search is linear and goes by SplSameName, so the stored
// spelling can differ from the one asked for.
int find_key(const Data& d, const std::u16string& key) {
    for (size_t i = 0; i < d.keys.size(); ++i)
        if (SplSameName(d.keys[i], key)) return static_cast<int>(i);
    return -1;
}

// Key and name must both match, as the same value name may exist under several keys. The index is
// good only for the Data searched and until its values are next erased or inserted.
int find_value(const Data& d, const std::u16string& key, const std::u16string& name) {
    for (size_t i = 0; i < d.values.size(); ++i)
        if (SplSameName(d.values[i].key, key) && SplSameName(d.values[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Parses data.bin (none is no data) into a Data.
DWORD parse_data(DWORD readError, const std::string& bytes, SplCacheValue* value) {
    // The result is handed out before it is filled, so both the missing-file return and the normal
    // return leave a valid Data in value. On an error return it can hold only part of the records
    // and must not be used.
    auto d = std::make_shared<Data>();
    *value = d;
    if (readError == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (readError != ERROR_SUCCESS) return readError;
    if (bytes.size() < sizeof kDataMagic || std::memcmp(bytes.data(), kDataMagic, sizeof kDataMagic) != 0)
        return ERROR_INVALID_DATA;
    Reader r{bytes, sizeof kDataMagic};
    while (r.pos < bytes.size()) {
        DWORD kind;
        std::u16string key;
        // An empty key is refused here, in line with key_path, while an empty value name is
        // accepted below.
        if (!r.u32(&kind) || !r.text(&key) || key.empty()) return ERROR_INVALID_DATA;
        if (kind == 1) {
            if (find_key(*d, key) >= 0) return ERROR_INVALID_DATA;
            d->keys.push_back(key);
            continue;
        }
        Value v;
        DWORD cb;
        // The order of these tests matters: cb is compared only after it has been read, and the
        // key must already have appeared in an earlier record. The length test has to come before
        // the assign below, because assign would quietly take a shorter tail instead of failing.
        if (kind != 2 || find_key(*d, key) < 0 || !r.text(&v.name) || !r.u32(&v.type) || !r.u32(&cb) ||
            bytes.size() - r.pos < cb || find_value(*d, key, v.name) >= 0)
            return ERROR_INVALID_DATA;
        v.key = key;
        v.bytes.assign(bytes, r.pos, cb);
        r.pos += cb;
        d->values.push_back(std::move(v));
    }
    return ERROR_SUCCESS;
}

// Returns the shared, read-only Data of a folder, parsed by parse_data when SplCacheRead calls for
// it. The cast back from the untyped cache value holds because parse_data and save_data both store
// a Data for data.bin. On failure d is left as it was.
DWORD load_data(const std::string& folder, DataPtr* d) {
    SplCacheValue value;
    DWORD e = SplCacheRead(folder, "data.bin", parse_data, &value);
    if (e != ERROR_SUCCESS) return e;
    *d = std::static_pointer_cast<const Data>(value);
    return ERROR_SUCCESS;
}

// Writes data.bin; the written data becomes the cached value.
DWORD save_data(const std::string& folder, Data&& d) {
    std::string out(kDataMagic, sizeof kDataMagic);
    // Keys first keeps every value after its key record.
    for (const std::u16string& k : d.keys) {
        put_u32(&out, 1);
        put_text(&out, k);
    }
    for (const Value& v : d.values) {
        put_u32(&out, 2);
        put_text(&out, v.key);
        put_text(&out, v.name);
        put_u32(&out, v.type);
        put_u32(&out, static_cast<DWORD>(v.bytes.size()));
        out += v.bytes;
    }
    // The file text is complete before d is moved into the cache value, so the bytes and the
    // cached Data describe the same state. The order within keys and within values is kept; how
    // the two were interleaved in an earlier file is not.
    return SplCacheWrite(folder, "data.bin", out, ERROR_SUCCESS, std::make_shared<const Data>(std::move(d)));
}

// A caller's key path: components split by '\', none empty.
bool key_path(const WCHAR* given, std::u16string* key) {
    if (!SplCallerString(given, kMaxKeyPath, key) || key->empty()) return false;
    // set_data relies on these tests when it cuts the path into parents. A leading backslash would
    // make it add an empty key, which parse_data refuses on the next read. "A\B" passes; "\A",
    // "A\" and "A\\B" do not.
    if (key->front() == u'\\' || key->back() == u'\\') return false;
    return key->find(u"\\\\") == std::u16string::npos;
}

bool value_name(const WCHAR* given, std::u16string* name) { return SplCallerString(given, kMaxValueName, name); }

// The printer folder of a handle for a data call, and whether it may be written.
DWORD data_printer(HANDLE h, std::string* folder, bool* writable) {
    std::shared_ptr<SplHandle> handle;
    // The outputs are set only when this check succeeds. The right to write needs both administer
    // access on the handle and SplUserMayWrite, and the second is asked on each call, so a changed
    // switch affects handles that are already open.
    DWORD e = SplCheckPrinterHandle(h, &handle);
    if (e != ERROR_SUCCESS) return e;
    *folder = handle->folder;
    *writable = (handle->access & PRINTER_ACCESS_ADMINISTER) != 0 && SplUserMayWrite(*folder);
    return ERROR_SUCCESS;
}

// The printer of a handle for a data change: ERROR_NOT_SUPPORTED on the
// server's handle, ERROR_ACCESS_DENIED when the printer may not be written.
DWORD printer_for_writing(HANDLE h, std::string* folder) {
    auto any = SplGetAnyHandle(h);
    // Tested before data_printer so that a server handle gets this answer and not whatever error
    // the printer handle check would give.
    if (any != nullptr && any->what == SplHandleKind::Server) return ERROR_NOT_SUPPORTED;
    bool writable = false;
    DWORD e = data_printer(h, folder, &writable);
    if (e != ERROR_SUCCESS) return e;
    return writable ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Values the print server answers on its own handle: name, type, DWORD or text.
struct ServerValue {
    const char16_t* name;
    DWORD type;
    DWORD number;
    // Used for the entries that are not REG_DWORD, where it must not be null, since get_data
    // builds a string from it. The number is ignored for those entries.
    const char16_t* text;
};
const ServerValue kServerValues[] = {
    {u"DefaultSpoolDirectory", REG_SZ, 0, u"C:\\Windows\\System32\\spool\\PRINTERS"},
    {u"MajorVersion", REG_DWORD, 3, nullptr},
    {u"MinorVersion", REG_DWORD, 0, nullptr},
};

// The common answer of the Get calls: type, size, ERROR_MORE_DATA.
DWORD answer_value(DWORD type, const std::string& bytes, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
    // The type and size are stored before the size test, so a caller with too small a buffer
    // learns what to allocate. A 10-byte value with nSize 4 sets *pcbNeeded to 10 and returns
    // ERROR_MORE_DATA without touching pData. An empty value succeeds even with a null pData.
    if (pcbNeeded == nullptr) return ERROR_INVALID_PARAMETER;
    if (pType != nullptr) *pType = type;
    *pcbNeeded = static_cast<DWORD>(bytes.size());
    if (nSize < bytes.size()) return ERROR_MORE_DATA;
    if (!bytes.empty()) {
        if (pData == nullptr) return ERROR_INVALID_PARAMETER;
        std::memcpy(pData, bytes.data(), bytes.size());
    }
    return ERROR_SUCCESS;
}

DWORD get_data(HANDLE h, const WCHAR* keyName, const WCHAR* valueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
               LPDWORD pcbNeeded) {
    std::u16string key, name;
    if (!key_path(keyName, &key) || !value_name(valueName, &name)) return ERROR_INVALID_PARAMETER;
    auto any = SplGetAnyHandle(h);
    // Server handles are answered from the fixed table and never reach a data.bin. The key name
    // has to be well formed but is not compared, so it does not change the answer.
    if (any != nullptr && any->what == SplHandleKind::Server) {
        for (const ServerValue& v : kServerValues) {
            if (!SplSameName(name, v.name)) continue;
            std::string bytes;
            if (v.type == REG_DWORD) {
                bytes.assign(reinterpret_cast<const char*>(&v.number), sizeof v.number);
            } else {
                std::u16string t = v.text;
                // The terminator counts as part of a text value. The spool directory has 34
                // characters, so it is returned as 35 * 2 = 70 bytes.
                bytes.assign(reinterpret_cast<const char*>(t.c_str()), (t.size() + 1) * sizeof(WCHAR));
            }
            return answer_value(v.type, bytes, pType, pData, nSize, pcbNeeded);
        }
        return ERROR_FILE_NOT_FOUND;
    }
    std::string folder;
    // data_printer needs somewhere to put this, but reading does not depend on it: a printer
    // closed to writes can still be read.
    bool writable = false;
    DWORD e = data_printer(h, &folder, &writable);
    if (e != ERROR_SUCCESS) return e;
    DataPtr d;
    e = load_data(folder, &d);
    if (e != ERROR_SUCCESS) return e;
    int i = find_value(*d, key, name);
    if (i < 0) return ERROR_FILE_NOT_FOUND;
    return answer_value(d->values[i].type, d->values[i].bytes, pType, pData, nSize, pcbNeeded);
}

// Stores one value, creating its key and parent keys as needed. All changes are made in a copy and
// saved in one write, so an error on the way leaves the shared Data as it was.
DWORD set_data(HANDLE h, const WCHAR* keyName, const WCHAR* valueName, DWORD type, const BYTE* pData, DWORD cbData) {
    std::u16string key, name;
    if (!key_path(keyName, &key) || !value_name(valueName, &name)) return ERROR_INVALID_PARAMETER;
    // Null data is allowed only with a size of zero, which stores an empty value.
    if (cbData > kMaxValueBytes || (pData == nullptr && cbData != 0)) return ERROR_INVALID_PARAMETER;
    std::string folder;
    DWORD e = printer_for_writing(h, &folder);
    if (e != ERROR_SUCCESS) return e;
    DWORD fault;
    // Comes after the argument and rights checks and before the load, so a call failed this way
    // has changed nothing.
    if (PlatFaultHit(PLAT_FAULT_SET_PRINTER_DATA, &fault)) return fault;
    DataPtr stored;
    e = load_data(folder, &stored);
    if (e != ERROR_SUCCESS) return e;
    Data d = *stored;
    // The key and each of its parents exist from now on.
    bool keysAdded = false;
    // Walks the path from the top down. For "A\B\C" cut is 1, 3, then npos, giving the parts "A",
    // "A\B" and "A\B\C". Parents are therefore added before their children. The break must come
    // before the loop step, because npos + 1 wraps to 0 and the walk would start again.
    for (size_t cut = key.find(u'\\'); ; cut = key.find(u'\\', cut + 1)) {
        std::u16string part = key.substr(0, cut);
        if (find_key(d, part) < 0) {
            d.keys.push_back(part);
            keysAdded = true;
        }
        if (cut == std::u16string::npos) break;
    }
    std::string bytes(reinterpret_cast<const char*>(pData), pData == nullptr ? 0 : cbData);
    // A value can be found although keysAdded is true, when a stored file has the key "A\B" but no
    // record for "A". The save then goes ahead so that the parent is recorded.
    int i = find_value(d, key, name);
    // A value written as it is stored changes nothing: the file is not
    // rewritten and the spooler's change counter stays, so the copies other
    // contexts and processes keep stay valid.
    if (i >= 0 && !keysAdded && d.values[i].type == type && d.values[i].bytes == bytes) return ERROR_SUCCESS;
    if (i >= 0) {
        // An overwritten value keeps its position and its stored spelling, so the indexes seen by
        // EnumPrinterDataW do not move.
        d.values[i].type = type;
        d.values[i].bytes = bytes;
    } else {
        // Takes the key as it is spelled in keys, not as the caller wrote it. The lookup cannot
        // return -1 here because the loop above has added the key if it was absent.
        d.values.push_back({d.keys[find_key(d, key)], name, type, bytes});
    }
    return save_data(folder, std::move(d));
}

DWORD delete_data(HANDLE h, const WCHAR* keyName, const WCHAR* valueName) {
    std::u16string key, name;
    if (!key_path(keyName, &key) || !value_name(valueName, &name)) return ERROR_INVALID_PARAMETER;
    std::string folder;
    DWORD e = printer_for_writing(h, &folder);
    if (e != ERROR_SUCCESS) return e;
    DataPtr stored;
    e = load_data(folder, &stored);
    if (e != ERROR_SUCCESS) return e;
    // The search runs on the shared Data, so a value that does not exist costs no copy. The index
    // stays valid for the copy made below, which has the same order.
    int i = find_value(*stored, key, name);
    if (i < 0) return ERROR_FILE_NOT_FOUND;
    Data d = *stored;
    // Only the value goes. Its key stays even when it was the last value there, and
    // EnumPrinterDataExW then succeeds with a count of zero.
    d.values.erase(d.values.begin() + i);
    return save_data(folder, std::move(d));
}

// Loads the data of a printer handle for the enumeration calls.
DWORD data_for_reading(HANDLE h, DataPtr* d) {
    auto any = SplGetAnyHandle(h);
    if (any != nullptr && any->what == SplHandleKind::Server) return ERROR_NOT_SUPPORTED;
    std::string folder;
    bool writable = false;
    DWORD e = data_printer(h, &folder, &writable);
    if (e != ERROR_SUCCESS) return e;
    return load_data(folder, d);
}

// True for direct children only. With parent "A", "A\B" matches, "A\B\C" fails on the second
// backslash, and "AB" fails because no backslash follows the parent's length. An empty parent
// stands for the root, whose children are the keys without a backslash.
bool is_child_key(const std::u16string& parent, const std::u16string& key) {
    if (parent.empty()) return key.find(u'\\') == std::u16string::npos;
    return key.size() > parent.size() + 1 && key[parent.size()] == u'\\' &&
           PlatCompareNoCase(key.c_str(), parent.c_str(), parent.size()) == 0 &&
           key.find(u'\\', parent.size() + 1) == std::u16string::npos;
}

// Matches the key itself and everything below it at any depth: "A" covers "A", "A\B" and "A\B\C",
// but not "AB". The size test comes first so that key[parent.size()] is a real character of the
// key.
bool is_under_key(const std::u16string& parent, const std::u16string& key) {
    return SplSameName(parent, key) || (key.size() > parent.size() && key[parent.size()] == u'\\' &&
                                        PlatCompareNoCase(key.c_str(), parent.c_str(), parent.size()) == 0);
}

// ---------------------------------------------------------------- forms

// Built-in forms in the order of their paper numbers (DMPAPER_LETTER = 1 is
// the first), so a built-in form's index + 1 is its paper number.
// Columns: name, width, height; both in 0.001 mm. The imageable area is the whole form.
struct BuiltinForm {
    const char16_t* name;
    LONG cx;
    LONG cy;
};
const BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},
    {u"Letter Small", 215900, 279400},
    {u"Tabloid", 279400, 431800},
    {u"Ledger", 431800, 279400},
    {u"Legal", 215900, 355600},
    {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},
    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},
    {u"A4 Small", 210000, 297000},
    {u"A5", 148000, 210000},
    {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},
    {u"Folio", 215900, 330200},
    {u"Quarto", 215000, 275000},
    {u"10x14", 254000, 355600},
    {u"11x17", 279400, 431800},
    {u"Note", 215900, 279400},
    {u"Envelope #9", 98425, 225425},
    {u"Envelope #10", 104775, 241300},
    {u"Envelope #11", 114300, 263525},
    {u"Envelope #12", 120650, 279400},
    {u"Envelope #14", 127000, 292100},
    {u"C size sheet", 431800, 558800},
    {u"D size sheet", 558800, 863600},
    {u"E size sheet", 863600, 1117600},
    {u"Envelope DL", 110000, 220000},
    {u"Envelope C5", 162000, 229000},
    {u"Envelope C3", 324000, 458000},
    {u"Envelope C4", 229000, 324000},
    {u"Envelope C6", 114000, 162000},
    {u"Envelope C65", 114000, 229000},
    {u"Envelope B4", 250000, 353000},
    {u"Envelope B5", 176000, 250000},
    {u"Envelope B6", 176000, 125000},
    {u"Envelope", 110000, 230000},
    {u"Envelope Monarch", 98425, 190500},
    {u"6 3/4 Envelope", 92075, 165100},
    {u"US Std Fanfold", 377825, 279400},
    {u"German Std Fanfold", 215900, 304800},
    {u"German Legal Fanfold", 215900, 330200},
};
// Guards the count only, not the order. An entry moved within the table would still compile but
// change paper numbers: A4 is at index 8 and so has number 9.
static_assert(std::size(kBuiltinForms) == 41, "paper numbers 1..41");

struct Form {
    std::u16string name;
    DWORD flags = FORM_USER;
    SIZEL size{};
    RECTL area{};
};

std::vector<Form> builtin_forms() {
    std::vector<Form> out;
    for (const BuiltinForm& b : kBuiltinForms) out.push_back({b.name, FORM_BUILTIN, {b.cx, b.cy}, {0, 0, b.cx, b.cy}});
    return out;
}

std::string forms_file() { return SplDir("forms") + "/forms.txt"; }

// Parses the sign apart from the digits, as SplParseDword yields an unsigned number. The magnitude
// may be at most 2147483647, so the negation cannot overflow and -2147483648 is refused.
bool parse_long(const std::string& s, LONG* v) {
    bool neg = !s.empty() && s[0] == '-';
    DWORD u;
    if (!SplParseDword(neg ? s.substr(1) : s, &u) || u > 0x7FFFFFFFu) return false;
    *v = neg ? -static_cast<LONG>(u) : static_cast<LONG>(u);
    return true;
}

// Loads the user forms: name, flags, cx, cy, left, top, right, bottom per line.
DWORD load_user_forms(std::vector<Form>* forms) {
    forms->clear();
    std::string text;
    DWORD e = PlatReadHostFile(forms_file(), &text);
    // No file means that no user form has been stored, which is not an error.
    if (e == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (e != ERROR_SUCCESS) return e;
    std::vector<SplRecord> records;
    if (!SplParseRecords(text, &records)) return ERROR_INVALID_DATA;
    for (const SplRecord& r : records) {
        Form f;
        // The field count is tested first, since the later tests index r up to 7. One bad line
        // makes the whole file invalid; forms may then hold the earlier lines, and the callers
        // drop it.
        if (r.size() != 8 || r[0].empty() || !SplParseDword(r[1], &f.flags) || !parse_long(r[2], &f.size.cx) ||
            !parse_long(r[3], &f.size.cy) || !parse_long(r[4], &f.area.left) || !parse_long(r[5], &f.area.top) ||
            !parse_long(r[6], &f.area.right) || !parse_long(r[7], &f.area.bottom))
            return ERROR_INVALID_DATA;
        f.name = SplUtf16(r[0]);
        forms->push_back(f);
    }
    return ERROR_SUCCESS;
}

// The built-in forms followed by the user's.
DWORD all_forms(std::vector<Form>* forms) {
    *forms = builtin_forms();
    std::vector<Form> user;
    DWORD e = load_user_forms(&user);
    if (e != ERROR_SUCCESS) return e;
    // The built-in forms must stay in front, so that index + 1 in the combined list remains the
    // paper number. User forms follow in file order.
    forms->insert(forms->end(), user.begin(), user.end());
    return ERROR_SUCCESS;
}

// Replaces the whole file with the given list, so callers load all user forms, change one and pass
// all of them back. The eight fields must keep the order that load_user_forms reads.
DWORD save_user_forms(const std::vector<Form>& forms) {
    std::vector<SplRecord> records;
    for (const Form& f : forms)
        records.push_back({SplUtf8(f.name), std::to_string(f.flags), std::to_string(f.size.cx),
                           std::to_string(f.size.cy), std::to_string(f.area.left), std::to_string(f.area.top),
                           std::to_string(f.area.right), std::to_string(f.area.bottom)});
    return SplReplaceStateFile(forms_file(), SplFormatRecords(records));
}

// Checks a caller's FORM_INFO_1W and copies it.
DWORD take_form(const BYTE* pForm, Form* f) {
    if (pForm == nullptr) return ERROR_INVALID_PARAMETER;
    FORM_INFO_1W in;
    std::memcpy(&in, pForm, sizeof in);
    if (!SplCallerString(in.pName, CCHFORMNAME - 1, &f->name) || f->name.empty()) return ERROR_INVALID_FORM_NAME;
    // Keeps only the FORM_PRINTER bit. A caller cannot mark its form as built-in: Flags of 3 are
    // stored as 2, and FORM_BUILTIN alone becomes 0, which is FORM_USER.
    f->flags = in.Flags & FORM_PRINTER;
    f->size = in.Size;
    f->area = in.ImageableArea;
    const RECTL& a = f->area;
    // The area must be non-empty and lie within the sheet, edges included. On a 210000 by 297000
    // form a right edge of 210000 is accepted and 210001 is refused.
    if (f->size.cx <= 0 || f->size.cy <= 0 || a.left < 0 || a.top < 0 || a.left >= a.right || a.top >= a.bottom ||
        a.right > f->size.cx || a.bottom > f->size.cy)
        return ERROR_INVALID_FORM_SIZE;
    return ERROR_SUCCESS;
}

// The name pointer in rec stays null when the record is placed; the String call then supplies it
// at the offset of pName within the record at base.
void pack_form(SplPack* pack, size_t base, const Form& f) {
    FORM_INFO_1W rec{};
    rec.Flags = f.flags;
    rec.Size = f.size;
    rec.ImageableArea = f.area;
    pack->Record(base, &rec, sizeof rec);
    pack->String(base + offsetof(FORM_INFO_1W, pName), &f.name);
}

// The index belongs to the list passed in. One found in the user forms is not an index into the
// combined list of all_forms.
int find_form(const std::vector<Form>& forms, const std::u16string& name) {
    for (size_t i = 0; i < forms.size(); ++i)
        if (SplSameName(forms[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Checks a form call's handle, and for changes the caller's rights.
DWORD form_handle(HANDLE h, bool change) {
    // Any open handle will do, the server's included, because forms belong to the machine. Changes
    // ask for an administrator, not for administer access on the handle.
    if (SplGetAnyHandle(h) == nullptr) return ERROR_INVALID_HANDLE;
    if (change && !SplIsAdmin()) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// An export on forms: enters, then checks the handle as form_handle does.
struct FormCall : SplEntry {
    // The SplEntry base is constructed before the member error, so form_handle runs after the call
    // has entered. Callers must look at error before doing anything else.
    FormCall(HANDLE h, bool change) : error(form_handle(h, change)) {}
    DWORD error;
};

}  // namespace

// Takes no lock itself, so call it with SplLock held, as the data exports do through their
// SplEntry.
bool SplUserMayWrite(const std::string& folder) {
    if (PlatGetThreadIdentity() == PLAT_IDENTITY_SPOOLER) return true;  // the spooler itself
    auto it = g_readOnly.find(folder);
    return it == g_readOnly.end() || !it->second;
}

// Makes each printer writable again, as a folder without an entry is not refused. The mutex is
// recursive, so a thread that already holds it may call this.
void SplResetUserAccess() {
    std::lock_guard<std::recursive_mutex> guard(SplLock());
    g_readOnly.clear();
}

extern "C" BOOL PlatSetPrinterUserAccess(LPCWSTR printerName, BOOL canWrite) {
    SplEntry entry;
    std::u16string name;
    SplPrinter p;
    if (!SplCallerString(printerName, 1024, &name) || SplFindPrinter(name, &p) != ERROR_SUCCESS) return FALSE;
    // The map stores the opposite of the argument: FALSE for canWrite becomes true, meaning
    // refused. The entry outlives the call until it is set again or SplResetUserAccess clears the
    // map.
    g_readOnly[p.folder] = canWrite == FALSE;
    return TRUE;
}

// ---------------------------------------------------------------- printer data

extern "C" DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                 LPDWORD pcbNeeded) {
    SplEntry entry;
    // The call without a key name is the Ex call with the key fixed to PrinterDriverData, so both
    // forms reach the same values. The set and delete pairs below work the same way.
    return get_data(hPrinter, kDriverDataKey, pValueName, pType, pData, nSize, pcbNeeded);
}

extern "C" DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                   DWORD nSize, LPDWORD pcbNeeded) {
    SplEntry entry;
    return get_data(hPrinter, pKeyName, pValueName, pType, pData, nSize, pcbNeeded);
}

extern "C" DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
    SplEntry entry;
    return set_data(hPrinter, kDriverDataKey, pValueName, Type, pData, cbData);
}

extern "C" DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                                   DWORD cbData) {
    SplEntry entry;
    return set_data(hPrinter, pKeyName, pValueName, Type, pData, cbData);
}

extern "C" DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
    SplEntry entry;
    return delete_data(hPrinter, kDriverDataKey, pValueName);
}

extern "C" DWORD DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
    SplEntry entry;
    return delete_data(hPrinter, pKeyName, pValueName);
}

extern "C" DWORD DeletePrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName) {
    SplEntry entry;
    std::u16string key;
    if (!key_path(pKeyName, &key)) return ERROR_INVALID_PARAMETER;
    std::string folder;
    DWORD e = printer_for_writing(hPrinter, &folder);
    if (e != ERROR_SUCCESS) return e;
    DataPtr stored;
    e = load_data(folder, &stored);
    if (e != ERROR_SUCCESS) return e;
    // Checked on the shared Data before copying. A missing key is an error, whereas a key without
    // values or children can be deleted.
    if (find_key(*stored, key) < 0) return ERROR_FILE_NOT_FOUND;
    Data d = *stored;
    // Keys and values are filtered by the same test so that no value is left without its key.
    // Deleting "A" also removes "A\B" and the values under both.
    std::erase_if(d.keys, [&](const std::u16string& k) { return is_under_key(key, k); });
    std::erase_if(d.values, [&](const Value& v) { return is_under_key(key, v.key); });
    return save_data(folder, std::move(d));
}

extern "C" DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                  LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData) {
    SplEntry entry;
    DataPtr d;
    DWORD e = data_for_reading(hPrinter, &d);
    if (e != ERROR_SUCCESS) return e;
    if (pcbValueName == nullptr || pcbData == nullptr) return ERROR_INVALID_PARAMETER;
    // Points into *d, which the shared pointer d keeps alive until the call ends.
    std::vector<const Value*> values;
    for (const Value& v : d->values)
        if (SplSameName(v.key, kDriverDataKey)) values.push_back(&v);
    if (cbValueName == 0 && cbData == 0) {
        // The sizing call: the largest name and data of all values.
        if (values.empty()) return ERROR_NO_MORE_ITEMS;
        // The two maxima may come from different values. A 2-character name with 20 bytes and a
        // 4-character name with 4 bytes give (4 + 1) * 2 = 10 and 20, enough for either value.
        // dwIndex is not looked at and pType is not set.
        DWORD maxName = 0;
        DWORD maxData = 0;
        for (const Value* v : values) {
            maxName = std::max(maxName, static_cast<DWORD>((v->name.size() + 1) * sizeof(WCHAR)));
            maxData = std::max(maxData, static_cast<DWORD>(v->bytes.size()));
        }
        *pcbValueName = maxName;
        *pcbData = maxData;
        return ERROR_SUCCESS;
    }
    // The index counts the values of this key in creation order. Deleting value 0 between two
    // calls moves value 1 to index 0, so a caller that deletes while counting upwards skips
    // values.
    if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = *values[dwIndex];
    DWORD nameBytes = static_cast<DWORD>((v.name.size() + 1) * sizeof(WCHAR));
    *pcbValueName = nameBytes;
    *pcbData = static_cast<DWORD>(v.bytes.size());
    if (pType != nullptr) *pType = v.type;
    // Sizes and type are already set when these tests fail, so the caller can retry with larger
    // buffers. Both tests come before the first copy, which means no partial result. A null pData
    // asks for name and sizes only, and cbData is then ignored.
    if (pValueName == nullptr || cbValueName < nameBytes) return ERROR_MORE_DATA;
    if (pData != nullptr && cbData < v.bytes.size()) return ERROR_MORE_DATA;
    std::memcpy(pValueName, v.name.c_str(), nameBytes);
    if (pData != nullptr && !v.bytes.empty()) std::memcpy(pData, v.bytes.data(), v.bytes.size());
    return ERROR_SUCCESS;
}

extern "C" DWORD EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                                    LPDWORD pcbEnumValues, LPDWORD pnEnumValues) {
    SplEntry entry;
    std::u16string key;
    if (!key_path(pKeyName, &key) || pcbEnumValues == nullptr || pnEnumValues == nullptr)
        return ERROR_INVALID_PARAMETER;
    *pnEnumValues = 0;
    DataPtr d;
    DWORD e = data_for_reading(hPrinter, &d);
    if (e != ERROR_SUCCESS) return e;
    if (find_key(*d, key) < 0) return ERROR_FILE_NOT_FOUND;
    std::vector<const Value*> values;
    for (const Value& v : d->values)
        if (SplSameName(v.key, key)) values.push_back(&v);
    // Sized for the array of fixed records, which are then addressed by byte offset: record i
    // starts at i * sizeof(PRINTER_ENUM_VALUESW).
    SplPack pack(values.size() * sizeof(PRINTER_ENUM_VALUESW));
    for (size_t i = 0; i < values.size(); ++i) {
        size_t base = i * sizeof(PRINTER_ENUM_VALUESW);
        PRINTER_ENUM_VALUESW rec{};
        rec.cbValueName = static_cast<DWORD>((values[i]->name.size() + 1) * sizeof(WCHAR));
        rec.dwType = values[i]->type;
        rec.cbData = static_cast<DWORD>(values[i]->bytes.size());
        pack.Record(base, &rec, sizeof rec);
        pack.String(base + offsetof(PRINTER_ENUM_VALUESW, pValueName), &values[i]->name);
        pack.Blob(base + offsetof(PRINTER_ENUM_VALUESW, pData), values[i]->bytes);
    }
    size_t need = pack.Needed();
    // Needed() is a size_t while the caller's count is a DWORD; without this test a larger total
    // would be cut to its low 32 bits.
    if (need > 0xFFFFFFFFu) return ERROR_ARITHMETIC_OVERFLOW;
    *pcbEnumValues = static_cast<DWORD>(need);
    // A key that exists but has no values succeeds here without a buffer, with both counts at
    // zero.
    if (need == 0) return ERROR_SUCCESS;
    // *pnEnumValues keeps the zero set at the start, so a count above zero always means that the
    // records were written.
    if (pEnumValues == nullptr || cbEnumValues < need) return ERROR_MORE_DATA;
    pack.Write(pEnumValues, cbEnumValues);
    *pnEnumValues = static_cast<DWORD>(values.size());
    return ERROR_SUCCESS;
}

extern "C" DWORD EnumPrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName, LPWSTR pSubkey, DWORD cbSubkey,
                                 LPDWORD pcbSubkey) {
    SplEntry entry;
    std::u16string key;
    if (pcbSubkey == nullptr) return ERROR_INVALID_PARAMETER;
    // A null or empty name asks for the top-level keys. It has to be let through before key_path,
    // which refuses an empty path.
    if (pKeyName != nullptr && pKeyName[0] != 0 && !key_path(pKeyName, &key)) return ERROR_INVALID_PARAMETER;
    DataPtr d;
    DWORD e = data_for_reading(hPrinter, &d);
    if (e != ERROR_SUCCESS) return e;
    if (!key.empty() && find_key(*d, key) < 0) return ERROR_FILE_NOT_FOUND;
    // Builds the child names without the parent's path, each ended by a NUL, plus one more NUL at
    // the end. For "A" with the keys "A\B", "A\C" and "A\B\D" the list is B, NUL, C, NUL, NUL: 5
    // characters, 10 bytes. Without children it is a single NUL, 2 bytes.
    std::u16string list;
    for (const std::u16string& k : d->keys)
        if (is_child_key(key, k)) list += (key.empty() ? k : k.substr(key.size() + 1)) + u'\0';
    list += u'\0';
    DWORD need = static_cast<DWORD>(list.size() * sizeof(WCHAR));
    *pcbSubkey = need;
    if (pSubkey == nullptr || cbSubkey < need) return ERROR_MORE_DATA;
    std::memcpy(pSubkey, list.data(), need);
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------- forms

extern "C" BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                           LPDWORD pcReturned) {
    FormCall call(hPrinter, false);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    if (pcbNeeded == nullptr || pcReturned == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    if (Level != 1) return SplFail(ERROR_INVALID_LEVEL);
    std::vector<Form> forms;
    DWORD e = all_forms(&forms);
    if (e != ERROR_SUCCESS) return SplFail(e);
    SplPack pack(forms.size() * sizeof(FORM_INFO_1W));
    for (size_t i = 0; i < forms.size(); ++i) pack_form(&pack, i * sizeof(FORM_INFO_1W), forms[i]);
    // The count is set only after the answer has been written; on failure it stays at the zero
    // stored above.
    if (!SplAnswer(pack, pForm, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(forms.size());
    return TRUE;
}

extern "C" BOOL GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                         LPDWORD pcbNeeded) {
    FormCall call(hPrinter, false);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    if (Level != 1) return SplFail(ERROR_INVALID_LEVEL);
    std::u16string name;
    if (!SplCallerString(pFormName, 1024, &name) || name.empty()) return SplFail(ERROR_INVALID_FORM_NAME);
    std::vector<Form> forms;
    DWORD e = all_forms(&forms);
    if (e != ERROR_SUCCESS) return SplFail(e);
    // Searches the combined list, so built-in and user forms are found alike.
    int i = find_form(forms, name);
    if (i < 0) return SplFail(ERROR_INVALID_FORM_NAME);
    SplPack pack(sizeof(FORM_INFO_1W));
    pack_form(&pack, 0, forms[i]);
    return SplAnswer(pack, pForm, cbBuf, pcbNeeded);
}

extern "C" BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
    FormCall call(hPrinter, true);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    if (Level != 1) return SplFail(ERROR_INVALID_LEVEL);
    Form f;
    DWORD e = take_form(pForm, &f);
    if (e != ERROR_SUCCESS) return SplFail(e);
    std::vector<Form> user;
    e = load_user_forms(&user);
    if (e != ERROR_SUCCESS) return SplFail(e);
    // A new name must be free in both lists, since GetFormW looks names up in the combined list
    // and returns the first match.
    if (find_form(builtin_forms(), f.name) >= 0 || find_form(user, f.name) >= 0) return SplFail(ERROR_FILE_EXISTS);
    user.push_back(f);
    e = save_user_forms(user);
    return e == ERROR_SUCCESS ? TRUE : SplFail(e);
}

extern "C" BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName) {
    FormCall call(hPrinter, true);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    std::u16string name;
    if (!SplCallerString(pFormName, 1024, &name) || name.empty()) return SplFail(ERROR_INVALID_FORM_NAME);
    // Built-in forms come from the table in code and cannot be removed. They get a different error
    // from a name that does not exist at all.
    if (find_form(builtin_forms(), name) >= 0) return SplFail(ERROR_INVALID_PARAMETER);
    std::vector<Form> user;
    DWORD e = load_user_forms(&user);
    if (e != ERROR_SUCCESS) return SplFail(e);
    int i = find_form(user, name);
    if (i < 0) return SplFail(ERROR_INVALID_FORM_NAME);
    user.erase(user.begin() + i);
    e = save_user_forms(user);
    return e == ERROR_SUCCESS ? TRUE : SplFail(e);
}

extern "C" BOOL SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm) {
    FormCall call(hPrinter, true);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    if (Level != 1) return SplFail(ERROR_INVALID_LEVEL);
    std::u16string name;
    if (!SplCallerString(pFormName, 1024, &name) || name.empty()) return SplFail(ERROR_INVALID_FORM_NAME);
    if (find_form(builtin_forms(), name) >= 0) return SplFail(ERROR_INVALID_PARAMETER);
    Form f;
    DWORD e = take_form(pForm, &f);
    if (e != ERROR_SUCCESS) return SplFail(e);
    std::vector<Form> user;
    e = load_user_forms(&user);
    if (e != ERROR_SUCCESS) return SplFail(e);
    int i = find_form(user, name);
    if (i < 0) return SplFail(ERROR_INVALID_FORM_NAME);
    // The form may keep its own name, so a match at i itself is no clash. Renaming it to the name
    // of another user form or a built-in form is refused.
    int clash = find_form(user, f.name);
    if ((clash >= 0 && clash != i) || find_form(builtin_forms(), f.name) >= 0) return SplFail(ERROR_FILE_EXISTS);
    // Replaces the form in place, so its position in EnumFormsW does not change even when its name
    // does.
    user[i] = f;
    e = save_user_forms(user);
    return e == ERROR_SUCCESS ? TRUE : SplFail(e);
}
