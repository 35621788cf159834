// The per-item settings store: loading the stored items into a context,
// saving a value section, the packed groups and the encoding of one item in
// printer data and in settings-INI text.
//
// Reads and writes the printer's data values named by the item keys (and the
// group names "qdmLockInfo", "qdmLock000InfoBit", "qdmLock001InfoBit"), the
// keys of the settings INI (printer section: "qdmAction" and the INI items)
// and "BidiFlag" of the flags INI. Secret items (stg_secrets.h) are kept
// sealed: their printer-data values and INI keys go through the secret pair,
// never from a print server, and the plain INI functions refuse them.
// StgLoadItems and StgSaveItems hold the settings mutex for their walk; the
// single-item functions take no lock.

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/mdl_build.h"
#include "option/opt_const_tables.h"
#include "option/opt_modules.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "settings/stg_secrets.h"
#include "wcrt.h"
#include "windows.h"

namespace {

// Item ranges the walks treat specially (inclusive).
constexpr uint16_t kFirstLoadedItem = 35;
constexpr uint16_t kHeaderFirst = 697;  // private header and environment items: never loaded
constexpr uint16_t kHeaderLast = 722;
constexpr uint16_t kActionFirst = ITEM_qdmActionSecurity;  // 211: the "qdmAction" group
constexpr uint16_t kActionLast = 226;
constexpr uint16_t kSpecialFirst = ITEM_wdmSpecial1;  // 1169-1184: counted, not loaded
constexpr uint16_t kSpecialLast = 1184;
constexpr uint16_t kSpecialFuncFirst = ITEM_wdmSpecial1Func0;  // 1185-1200: from the model feature word
constexpr uint16_t kSpecialFuncLast = 1200;
constexpr uint16_t kLockInfoFirst = ITEM_wdmLock000Info;  // 1201-1216: filled by the lock module
constexpr uint16_t kLockInfoLast = 1216;
constexpr uint16_t kCustomFuncFirst = 1462;  // wdmCustomFunc0-31
constexpr uint16_t kCustomFuncLast = 1493;
constexpr uint16_t kCustomMediaFirst = ITEM_wdmCustomMediaDataNum;  // 1495-1543: one block
constexpr uint16_t kCustomMediaLast = 1543;

// Fixed code list 2: the font-list items.
constexpr uint16_t kFontListCodes = 2;

// Mode bits of creators whose contexts never read the settings INI: the
// interface library's device-capability and no-user-interface document
// contexts, and the renderer.
constexpr uint32_t kNoIniModes = CTX_MODE_DEVCAPS | CTX_MODE_DOCPROPS | CTX_MODE_RENDERER_CALLER;

// Characters of a number's INI text that are read.
constexpr DWORD kNumberTextCch = 16;
// Padding of the "may be empty" default beyond the item's width.
constexpr DWORD kEmptyDefaultExtra = 9;

// The packed groups: one value per run of bit items, kept through the run's
// first item. Columns: first and last item, the group value's kind, where it
// lives (value section 1: settings INI, 2: printer data), its name.
struct PackedGroup {
    uint16_t first;
    uint16_t last;
    uint32_t kind;
    int place;
    const WCHAR* name;
};
const PackedGroup kPackedGroups[] = {
    {10386, 10417, ITEM_KIND_U32, VALUE_SECTION_PRINTER, TEXT("qdmLockInfo")},        // 32 bits, 4 bytes
    {10418, 10425, ITEM_KIND_U8, VALUE_SECTION_PRINTER, TEXT("qdmLock000InfoBit")},   // 8 bits, 1 byte
    {10426, 10433, ITEM_KIND_U8, VALUE_SECTION_PRINTER, TEXT("qdmLock001InfoBit")},   // 8 bits, 1 byte
    {kActionFirst, kActionLast, ITEM_KIND_U16, VALUE_SECTION_DEVMODE, TEXT("qdmAction")},  // 16 bits, decimal text
};
constexpr size_t kActionGroup = 3;
constexpr size_t kLockGroupCount = 3;

const PackedGroup* lock_group_of(uint16_t id) {
    for (size_t i = 0; i < kLockGroupCount; ++i)
        if (id >= kPackedGroups[i].first && id <= kPackedGroups[i].last) return &kPackedGroups[i];
    return nullptr;
}

bool in_range(uint16_t id, uint16_t first, uint16_t last) { return id >= first && id <= last; }

uint16_t item_id(const ItemRecord* item) { return static_cast<uint16_t>(item->id); }

bool has_key(const ItemRecord* item) { return item->key != nullptr && item->key[0] != 0; }

// The custom media items are one block of their own store when the custom
// media feature is built, switched on and the model asks for it.
bool custom_media_block_applies(const DriverContext* ctx) {
    return OptIsFeatureBuilt(ctx, 5, 0) && OptTestFeatureBit(12) && OptTestModelFlag(ctx, 1);
}

bool may_read_ini(const DriverContext* ctx) {
    return ctx->work->kind != 1 && (ctx->work->mode & kNoIniModes) == 0;
}

// The INI section of an item: its own, else the printer-name slot.
const WCHAR* item_section(DriverContext* ctx, const ItemRecord* item) {
    return item->iniSection != nullptr && item->iniSection[0] != 0 ? item->iniSection : OptGetPrinterName(ctx);
}

// Makes an item a by-name settings-INI item for the rest of the context's life.
void switch_to_by_name(DriverContext* ctx, ItemRecord* item) {
    const WCHAR* name = OptGetItemName(ctx, item_id(item));
    item->key = name;
    item->store = ITEM_STORE_INI;
}

// Event 4 or 5 for an item of a by-name walk; true when a module skips it.
bool module_skips(DriverContext* ctx, uint32_t event, uint32_t mode, ItemRecord* item) {
    ModuleEventSectionItem arg{mode, item, 0};
    OptBroadcastModuleEvent(ctx, event, &arg);
    return arg.skip == 1;
}

// ---------------------------------------------------------------- printer-data encoding

// Bytes an item takes in printer data (0: cannot be stored).
DWORD stored_size(const ItemRecord* item) {
    const uint32_t kind = ItemTypeKind(item->type);
    const uint32_t width = ItemTypeWidth(item->type);
    if (ItemKindIsBit(kind)) return 4;
    switch (kind) {
        case ITEM_KIND_I8:
        case ITEM_KIND_U8:
            return 1;
        case ITEM_KIND_I16:
        case ITEM_KIND_U16:
            return 2;
        case ITEM_KIND_I32:
        case ITEM_KIND_U32:
            return 4;
        default:
            return width;  // text and byte kinds; registry text is sized by its REG_SZ text
    }
}

DWORD stored_type(const ItemRecord* item) {
    if (item_id(item) == ITEM_qdmLogging) return REG_DWORD;
    return ItemKindIsRegistryText(ItemTypeKind(item->type)) ? REG_SZ : REG_BINARY;
}

// A zeroed scratch buffer of at least `bytes`: the work area's item buffer,
// or a temporary block that release() frees.
struct Scratch {
    uint8_t* data = nullptr;
    void* owned = nullptr;
    Scratch(DriverContext* ctx, DWORD bytes) {
        if (bytes <= sizeof ctx->work->itemBuffer) {
            data = ctx->work->itemBuffer;
            std::memset(data, 0, sizeof ctx->work->itemBuffer);
        } else {
            owned = GlobalAlloc(GPTR, bytes);
            data = static_cast<uint8_t*>(owned);
        }
    }
    ~Scratch() {
        if (owned != nullptr) GlobalFree(owned);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// Reads a value of exactly `size` bytes and `type` into buffer (zeroed
// first), locally or through the connection.
bool read_value(HANDLE printer, const WCHAR* name, void* buffer, DWORD size, DWORD type, int mode,
                ConfigSyncApi* connection, StgPrinterDataCopy* copy) {
    if ((mode & STG_LOAD_FROM_SERVER) != 0 && connection != nullptr) {
        DWORD gotType = 0;
        DWORD gotSize = 0;
        std::memset(buffer, 0, size);
        return StgCopyServerPrinterData(printer, name, &gotType, buffer, size, &gotSize, type, connection) &&
               gotSize == size && gotType == type;
    }
    if (copy != nullptr) return copy->ReadExact(buffer, size, type, name) != 0;
    return StgReadPrinterDataExact(printer, buffer, size, type, name) != 0;
}

// Registry text: a REG_SZ that ends inside `cch` characters.
bool read_registry_text(HANDLE printer, const WCHAR* name, WCHAR* buffer, DWORD cch, StgPrinterDataCopy* copy) {
    DWORD size = 0;
    DWORD type = 0;
    const BOOL read = copy != nullptr ? copy->Read(buffer, cch * sizeof(WCHAR), name, &size, &type)
                                      : StgReadPrinterData(printer, buffer, cch * sizeof(WCHAR), name, &size, &type);
    if (!read) return false;
    if (type != REG_SZ || wcsnlen_s(buffer, cch) >= cch) {
        std::memset(buffer, 0, cch * sizeof(WCHAR));
        return false;
    }
    return true;
}

// Stores a registry-text value into its item: wide text as it is, 8-bit text
// converted.
void store_registry_text(DriverContext* ctx, ItemRecord* item, const WCHAR* text) {
    uint8_t* p = OptGetItemAddress(ctx, item);
    const uint32_t width = ItemTypeWidth(item->type);
    std::memset(p, 0, width);
    if (ItemTypeKind(item->type) == ITEM_KIND_REG_ANSI_TEXT) {
        MdlWideToAnsi(reinterpret_cast<char*>(p), text, static_cast<int>(width));
    } else if (width >= sizeof(WCHAR)) {
        lstrcpynW(reinterpret_cast<WCHAR*>(p), text, static_cast<int>(width / sizeof(WCHAR)));
    }
}

// A secret item's sealed printer-data value (its stored bytes inside), from
// the local printer data only. 1 taken, 0 absent or refused, -1 bad item.
int read_secret_item_printer_data(HANDLE printer, DriverContext* ctx, ItemRecord* item) {
    const uint32_t kind = ItemTypeKind(item->type);
    const uint32_t width = ItemTypeWidth(item->type);
    uint8_t* p = OptGetItemAddress(ctx, item);
    const DWORD size = stored_size(item);
    if (width == 0 || p == nullptr || ItemKindIsBit(kind) || ItemKindIsRegistryText(kind) || size > width) return -1;
    Scratch scratch(ctx, size);
    if (scratch.data == nullptr) return 0;
    const bool taken = StgReadSecretPrinterData(printer, item->key, scratch.data, size, stored_type(item)) != 0;
    if (taken) std::memcpy(p, scratch.data, size);
    SecureZeroMemory(scratch.data, size);
    return taken ? 1 : 0;
}

// 1 taken, 0 absent or refused, -1 bad item. Plain values are read from
// `copy` when one is given (a local load), secret ones from the printer.
int read_item_printer_data(HANDLE printer, DriverContext* ctx, ItemRecord* item, int mode,
                           ConfigSyncApi* connection, StgPrinterDataCopy* copy = nullptr) {
    if (StgIsSecretItem(item_id(item))) return read_secret_item_printer_data(printer, ctx, item);
    const uint32_t kind = ItemTypeKind(item->type);
    const uint32_t width = ItemTypeWidth(item->type);
    uint8_t* p = OptGetItemAddress(ctx, item);
    if (width == 0 || p == nullptr) return -1;
    if (ItemKindIsRegistryText(kind)) {
        const DWORD cch = kind == ITEM_KIND_REG_ANSI_TEXT ? width : width / sizeof(WCHAR);
        if (cch == 0) return -1;
        Scratch scratch(ctx, cch * sizeof(WCHAR));
        if (scratch.data == nullptr) return 0;
        auto* text = reinterpret_cast<WCHAR*>(scratch.data);
        if (!read_registry_text(printer, item->key, text, cch, copy)) return 0;
        store_registry_text(ctx, item, text);
        return 1;
    }
    const DWORD size = stored_size(item);
    if (!ItemKindIsBit(kind) && size > width) return -1;
    Scratch scratch(ctx, size);
    if (scratch.data == nullptr) return 0;
    if (!read_value(printer, item->key, scratch.data, size, stored_type(item), mode, connection, copy)) return 0;
    if (ItemKindIsBit(kind)) {
        uint32_t word = 0;
        std::memcpy(&word, scratch.data, 4);
        OptWriteItem(ctx, item, word != 0 ? 1 : 0);
    } else {
        std::memcpy(p, scratch.data, size);
    }
    return 1;
}

// ---------------------------------------------------------------- INI encoding

// The INI text of a number item; false for kinds that have none.
bool format_number(const DriverContext* ctx, const ItemRecord* item, WCHAR* text, size_t cch) {
    const uint32_t kind = ItemTypeKind(item->type);
    const uint32_t width = ItemTypeWidth(item->type);
    const int64_t v = OptReadItem(ctx, item);
    if (ItemKindIsBit(kind)) return swprintf_s(text, cch, TEXT("%d"), v != 0 ? 1 : 0) > 0;
    switch (kind) {
        case ITEM_KIND_I32:
            return swprintf_s(text, cch, TEXT("%ld"), static_cast<LONG>(OptValueAsI32(v))) > 0;
        case ITEM_KIND_U8:
        case ITEM_KIND_U16:
            return swprintf_s(text, cch, TEXT("%u"), OptValueAsU32(v)) > 0;
        case ITEM_KIND_U32:
            return swprintf_s(text, cch, TEXT("%lu"), static_cast<ULONG>(OptValueAsU32(v))) > 0;
        case ITEM_KIND_I8:
        case ITEM_KIND_I16:
            return swprintf_s(text, cch, TEXT("%d"), OptValueAsI32(v)) > 0;
        default:
            break;
    }
    if (!ItemKindIsBytes(kind) || (width != 1 && width != 2 && width != 4)) return false;
    uint32_t word = 0;
    std::memcpy(&word, OptValueAsBytes(v), width);
    return swprintf_s(text, cch, TEXT("%lu"), static_cast<ULONG>(word)) > 0;
}

bool is_text_kind(uint32_t kind) { return ItemKindIsAnsiText(kind) || ItemKindIsWideText(kind); }

// Whether the kind has an INI form: numbers, bits, text, registry text and
// byte items of 1, 2 or 4 bytes.
bool has_ini_form(const ItemRecord* item) {
    const uint32_t kind = ItemTypeKind(item->type);
    const uint32_t width = ItemTypeWidth(item->type);
    if (width == 0) return false;
    if (ItemKindIsBytes(kind)) return width == 1 || width == 2 || width == 4;
    return kind >= ITEM_KIND_I8 && kind <= ITEM_KIND_BIT31;
}

// The settings INI's sections as one load reads them: each section is read
// whole once (GetPrivateProfileSectionW) and its keys answered from that
// copy as GetPrivateProfileStringW would answer them (first "key=" line,
// key without regard to case, value trimmed and unquoted, the default with
// its trailing blanks dropped). A load takes a new copy, so another
// process's edit is seen by the next load. The copy lives only while the
// load does nothing but read: the load drops it before any step that may
// write the file (module events, packed groups, secret items, custom media).
class LoadSections {
public:
    explicit LoadSections(const WCHAR* file) : file_(file) {}
    void drop() { sections_.clear(); }
    DWORD read(const WCHAR* sectionName, const WCHAR* key, const WCHAR* def, WCHAR* dst, DWORD cch) {
        const Section* s = find(sectionName);
        if (s == nullptr || !s->whole || key == nullptr || dst == nullptr || cch == 0)
            return StgIniReadString(sectionName, key, def, dst, cch, file_);
        const size_t keyCch = static_cast<size_t>(lstrlenW(key));
        const WCHAR* text = s->text.data();
        for (const WCHAR* line = text; *line != 0; line += lstrlenW(line) + 1) {
            const WCHAR* eq = line;
            while (*eq != 0 && *eq != TEXT('=')) ++eq;
            if (*eq != TEXT('=') || static_cast<size_t>(eq - line) != keyCch || _wcsnicmp(line, key, keyCch) != 0)
                continue;
            const WCHAR* value = eq + 1;
            size_t n = static_cast<size_t>(lstrlenW(value));
            if (n >= 2 && (value[0] == TEXT('"') || value[0] == TEXT('\'')) && value[n - 1] == value[0]) {
                ++value;
                n -= 2;
            }
            return copy_cut(value, n, dst, cch);
        }
        const WCHAR* d = def != nullptr ? def : TEXT("");
        size_t n = static_cast<size_t>(lstrlenW(d));
        while (n > 0 && (d[n - 1] == TEXT(' ') || d[n - 1] == TEXT('\t'))) --n;
        return copy_cut(d, n, dst, cch);
    }

private:
    struct Section {
        std::vector<WCHAR> name;  // as normalised for the read
        std::vector<WCHAR> text;  // the section's lines, each ended by a zero, then a zero
        bool whole = false;       // false: too long to copy, keys are read one by one
    };
    // The longest section copied, in characters.
    static constexpr DWORD kMaxSectionCch = 1u << 20;

    static DWORD copy_cut(const WCHAR* text, size_t n, WCHAR* dst, DWORD cch) {
        if (n > cch - 1) n = cch - 1;
        std::memcpy(dst, text, n * sizeof(WCHAR));
        dst[n] = 0;
        return static_cast<DWORD>(n);
    }

    const Section* find(const WCHAR* sectionName) {
        if (sectionName == nullptr) return nullptr;
        WCHAR name[INI_SECTION_NAME_CCH + 1];
        lstrcpynW(name, sectionName, static_cast<int>(INI_SECTION_NAME_CCH + 1));
        StgNormaliseSectionName(name);
        for (const Section& s : sections_)
            if (lstrcmpW(s.name.data(), name) == 0) return &s;
        Section s;
        s.name.assign(name, name + lstrlenW(name) + 1);
        for (DWORD cch = 4096; cch <= kMaxSectionCch; cch *= 4) {
            s.text.assign(cch, 0);
            const DWORD got = GetPrivateProfileSectionW(name, s.text.data(), cch, file_);
            if (got + 2 < cch) {  // a list that filled the buffer was cut
                s.text.resize(static_cast<size_t>(got) + 2);
                s.text[got] = 0;
                s.text[got + 1] = 0;
                s.whole = true;
                break;
            }
        }
        if (!s.whole) s.text.clear();
        sections_.push_back(std::move(s));
        return &sections_.back();
    }

    const WCHAR* file_;
    std::vector<Section> sections_;
};

// The lookup of one key, in the file (through a load's sections when given)
// or in the in-memory section.
struct IniSource {
    const WCHAR* file;     // when section is null
    const char* section;   // in-memory section, or null
    DWORD* cursor;
    const WCHAR* sectionName;
    LoadSections* load = nullptr;
    DWORD read(const WCHAR* key, const WCHAR* def, WCHAR* dst, DWORD cch) const {
        if (section != nullptr) {
            DWORD local = 0;
            return StgReadIniImageString(key, def, dst, cch, section, cursor != nullptr ? cursor : &local);
        }
        if (load != nullptr) return load->read(sectionName, key, def, dst, cch);
        return StgIniReadString(sectionName, key, def, dst, cch, file);
    }
};

// 1 taken, 0 absent or empty, -1 cannot be read.
int read_item_ini(DriverContext* ctx, ItemRecord* item, const IniSource& src) {
    const uint32_t kind = ItemTypeKind(item->type);
    const uint32_t width = ItemTypeWidth(item->type);
    if (!has_ini_form(item) || OptGetItemAddress(ctx, item) == nullptr) return -1;
    if (is_text_kind(kind) || ItemKindIsRegistryText(kind)) {
        const DWORD cch = width + 1;
        const uint16_t id = item_id(item);
        const bool mayBeEmpty = id == ITEM_qdmCopyProtectChar || id == ITEM_wdmAuthenticationUserName;
        void* block = GlobalAlloc(GPTR, static_cast<size_t>(cch + width + kEmptyDefaultExtra + 1) * sizeof(WCHAR));
        if (block == nullptr) return -1;
        auto* text = static_cast<WCHAR*>(block);
        WCHAR* def = text + cch;
        const WCHAR* useDefault = TEXT("");
        if (mayBeEmpty) {
            for (DWORD i = 0; i < width + kEmptyDefaultExtra; ++i) def[i] = TEXT('*');
            def[width + kEmptyDefaultExtra] = 0;
            useDefault = def;
        }
        src.read(item->key, useDefault, text, cch);
        int result = 0;
        if (mayBeEmpty) {
            // An absent key answers the default cut to the buffer: compare
            // with that, never with the whole default.
            def[cch - 1] = 0;
            result = lstrcmpW(text, def) != 0 ? 1 : 0;
        } else {
            result = text[0] != 0 ? 1 : 0;
        }
        if (result == 1) {
            if (ItemKindIsRegistryText(kind)) store_registry_text(ctx, item, text);
            else OptSetItemText(ctx, item, text);
        }
        GlobalFree(block);
        return result;
    }
    WCHAR text[kNumberTextCch + 1] = {};
    src.read(item->key, TEXT(""), text, kNumberTextCch + 1);
    if (text[0] == 0) return 0;
    // Parsed at 64 bits and cut to the item's width: "-1" is -1 for an i8 and
    // 255 for a byte, and u32 texts above 2^31 keep their value.
    const int64_t parsed = _wcstoi64(text, nullptr, 10);
    if (ItemKindIsBytes(kind)) {
        uint32_t word = static_cast<uint32_t>(parsed);
        std::memcpy(OptGetItemAddress(ctx, item), &word, width);
        item->flags = (item->flags & ~ITEM_CHANGED_MASK) | ITEM_CHANGED;
        ctx->work->dirty = 1;
        return 1;
    }
    OptWriteItem(ctx, item, parsed);
    return 1;
}

// The INI text of an item into text (cch characters); false when it has none.
bool item_ini_text(DriverContext* ctx, const ItemRecord* item, WCHAR* text, size_t cch) {
    const uint32_t kind = ItemTypeKind(item->type);
    if (ItemKindIsRegistryText(kind)) {
        const uint8_t* p = OptGetItemAddress(ctx, item);
        const uint32_t width = ItemTypeWidth(item->type);
        if (kind == ITEM_KIND_REG_ANSI_TEXT) {
            std::vector<char> narrow(width + 1, 0);
            std::memcpy(narrow.data(), p, width);
            MdlAnsiToWide(text, narrow.data(), static_cast<int>(cch));
        } else {
            std::memset(text, 0, cch * sizeof(WCHAR));
            std::memcpy(text, p, std::min<size_t>(width, (cch - 1) * sizeof(WCHAR)));
        }
        return true;
    }
    if (is_text_kind(kind)) return OptGetItemText(ctx, item, text) != nullptr;
    return format_number(ctx, item, text, cch);
}

// A secret text item kept in the settings INI: sealed for the user who
// writes it (the settings INI is shared by the printer's users, and only the
// user's own sheets and jobs read the value back). An empty text never
// replaces a value sealed for another user (StgWriteSecretIni). Nothing
// without a drive-letter path or a key (success), or for a kind without text.
BOOL write_secret_item_ini(DriverContext* ctx, ItemRecord* item, const WCHAR* iniPath) {
    if (!has_key(item)) return TRUE;
    if (!StgHasDriveLetter(iniPath)) return FALSE;
    const uint32_t kind = ItemTypeKind(item->type);
    if (!is_text_kind(kind) || OptGetItemAddress(ctx, item) == nullptr) return FALSE;
    std::vector<WCHAR> text(ItemTypeWidth(item->type) + 1, 0);
    BOOL result = FALSE;
    if (OptGetItemText(ctx, item, text.data()) != nullptr)
        result = StgWriteSecretIni(item_section(ctx, item), item->key, text.data(), STG_SECRET_USER, iniPath);
    SecureZeroMemory(text.data(), text.size() * sizeof(WCHAR));
    return result;
}

// The sealed INI value of a secret text item; a non-empty text is taken (cut
// to the item's width by the text setter). true when taken. A value sealed
// for the user opens for that user alone; one an earlier version sealed for
// the machine still opens, and the item's next write seals it for its user.
// A clear value of an older install is sealed for the machine here, as it was
// readable by every user: the first reader may be the spooler or another
// user, who must not take it from its owner.
bool read_secret_item_ini(DriverContext* ctx, ItemRecord* item, const WCHAR* iniPath) {
    if (!has_key(item) || !StgHasDriveLetter(iniPath)) return false;
    if (!is_text_kind(ItemTypeKind(item->type)) || OptGetItemAddress(ctx, item) == nullptr) return false;
    std::vector<WCHAR> text(ItemTypeWidth(item->type) + 1, 0);
    const bool taken = StgReadSecretIni(item_section(ctx, item), item->key, text.data(),
                                        static_cast<DWORD>(text.size()), STG_SECRET_MACHINE, iniPath) != 0;
    if (taken) OptSetItemText(ctx, item, text.data());
    SecureZeroMemory(text.data(), text.size() * sizeof(WCHAR));
    return taken;
}

}  // namespace

// ---------------------------------------------------------------- single items

BOOL StgReadItemPrinterData(HANDLE printer, DriverContext* ctx, ItemRecord* item, int mode,
                            ConfigSyncApi* connection) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->values == nullptr || item == nullptr) return FALSE;
    if (!has_key(item)) return TRUE;
    return read_item_printer_data(printer, ctx, item, mode, connection) == 1;
}

BOOL StgWriteItemPrinterData(HANDLE printer, DriverContext* ctx, ItemRecord* item) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->values == nullptr || item == nullptr) return FALSE;
    if (!has_key(item)) return TRUE;
    const uint32_t kind = ItemTypeKind(item->type);
    const uint32_t width = ItemTypeWidth(item->type);
    const uint8_t* p = OptGetItemAddress(ctx, item);
    if (p == nullptr || width == 0) return FALSE;
    if (StgIsSecretItem(item_id(item))) {
        const DWORD size = stored_size(item);
        if (ItemKindIsRegistryText(kind) || ItemKindIsBit(kind) || size > width) return FALSE;
        return StgWriteSecretPrinterData(printer, item->key, p, size);
    }
    if (ItemKindIsRegistryText(kind)) {
        std::vector<WCHAR> text(width + 1, 0);
        if (!item_ini_text(ctx, item, text.data(), text.size())) return FALSE;
        const DWORD bytes = static_cast<DWORD>((lstrlenW(text.data()) + 1) * sizeof(WCHAR));
        return StgWritePrinterDataTyped(printer, text.data(), bytes, REG_SZ, item->key);
    }
    const DWORD size = stored_size(item);
    if (ItemKindIsBit(kind)) {
        const uint32_t bit = OptReadItem(ctx, item) != 0 ? 1 : 0;
        return StgWritePrinterDataTyped(printer, &bit, 4, stored_type(item), item->key);
    }
    if (size > width) return FALSE;
    return StgWritePrinterDataTyped(printer, p, size, stored_type(item), item->key);
}

BOOL StgReadItemIni(DriverContext* ctx, ItemRecord* item, const WCHAR* iniPath, const char* section,
                    DWORD* cursor) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->values == nullptr || item == nullptr) return FALSE;
    if (!has_key(item)) return TRUE;
    if (StgIsSecretItem(item_id(item))) return FALSE;
    if (section == nullptr && !StgHasDriveLetter(iniPath)) return FALSE;
    IniSource src{iniPath, section, cursor, item_section(ctx, item)};
    return read_item_ini(ctx, item, src) == 1;
}

BOOL StgWriteItemIni(HANDLE printer, DriverContext* ctx, ItemRecord* item, const WCHAR* iniPath, char* image,
                     DWORD* position, DWORD capacity) {
    (void)printer;
    if (ctx == nullptr || ctx->work == nullptr || ctx->values == nullptr || item == nullptr) return FALSE;
    if (!has_key(item)) return TRUE;
    if (StgIsSecretItem(item_id(item))) return FALSE;
    if (image == nullptr && !StgHasDriveLetter(iniPath)) return FALSE;
    if (image != nullptr && position == nullptr) return FALSE;
    if (!has_ini_form(item) || OptGetItemAddress(ctx, item) == nullptr) return FALSE;
    const size_t cch = std::max<size_t>(ItemTypeWidth(item->type) + 1, kNumberTextCch * 2);
    std::vector<WCHAR> text(cch, 0);
    if (!item_ini_text(ctx, item, text.data(), cch)) return FALSE;
    if (image != nullptr) return StgAppendIniLine(position, item->key, text.data(), image, capacity);
    return StgIniWriteString(item_section(ctx, item), item->key, text.data(), iniPath);
}

BOOL StgWriteItem(HANDLE printer, DriverContext* ctx, ItemRecord* item, const WCHAR* iniPath) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->values == nullptr || item == nullptr) return FALSE;
    if (item->store == ITEM_STORE_PRINTER_DATA && ItemTypeSection(item->type) == VALUE_SECTION_PRINTER)
        return StgWriteItemPrinterData(printer, ctx, item);
    if (item->store == ITEM_STORE_INI) {
        const WCHAR* path = iniPath != nullptr ? iniPath : OptGetSettingsIniPath(ctx);
        if (StgIsSecretItem(item_id(item))) return write_secret_item_ini(ctx, item, path);
        return StgWriteItemIni(printer, ctx, item, path, nullptr, nullptr, 0);
    }
    return TRUE;
}

// ---------------------------------------------------------------- packed groups

namespace {

uint32_t group_width(uint32_t kind) {
    switch (kind) {
        case ITEM_KIND_U32:
            return 4;
        case ITEM_KIND_U16:
            return 2;
        case ITEM_KIND_U8:
            return 1;
        default:
            return 0;
    }
}

bool group_in_ini(int place) { return place == VALUE_SECTION_DEVMODE || place == VALUE_SECTION_WORK; }

// The first item's record as the group's: its key and type word replaced.
ItemRecord group_record(const ItemRecord* first, uint32_t kind, const WCHAR* name) {
    ItemRecord group = *first;
    group.key = name;
    group.type = MakeItemType(kind, group_width(kind), ItemTypeSection(first->type));
    return group;
}

}  // namespace

BOOL StgSaveItemGroup(HANDLE printer, DriverContext* ctx, ItemRecord* first, int place, uint32_t valueKind,
                      const WCHAR* groupName) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->values == nullptr || first == nullptr ||
        groupName == nullptr || group_width(valueKind) == 0 || ItemKindIsBit(ItemTypeKind(first->type)) == false)
        return FALSE;
    ItemRecord group = group_record(first, valueKind, groupName);
    if (group_in_ini(place))
        return StgWriteItemIni(printer, ctx, &group, OptGetSettingsIniPath(ctx), nullptr, nullptr, 0);
    return StgWriteItemPrinterData(printer, ctx, &group);
}

BOOL StgLoadItemGroup(HANDLE printer, DriverContext* ctx, ItemRecord* first, int place, uint32_t valueKind,
                      const WCHAR* groupName, uint16_t firstId, uint16_t lastId) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->values == nullptr || first == nullptr ||
        groupName == nullptr || group_width(valueKind) == 0 || !ItemKindIsBit(ItemTypeKind(first->type)) ||
        firstId > lastId)
        return FALSE;
    ItemRecord group = group_record(first, valueKind, groupName);
    const WCHAR* iniPath = OptGetSettingsIniPath(ctx);
    int got = 0;
    if (group_in_ini(place)) {
        if (StgHasDriveLetter(iniPath)) got = read_item_ini(ctx, &group, IniSource{iniPath, nullptr, nullptr,
                                                                                  item_section(ctx, &group)});
    } else {
        got = read_item_printer_data(printer, ctx, &group, 0, nullptr);
    }
    first->flags = group.flags;
    if (got == 1) return TRUE;
    // The group is not stored yet: take the single values once, then keep
    // the packed form from now on.
    for (uint32_t id = firstId; id <= lastId; ++id) {
        ItemRecord* item = OptFindItem(ctx, static_cast<uint16_t>(id));
        if (item == nullptr || !has_key(item)) continue;
        if (group_in_ini(place)) StgReadItemIni(ctx, item, iniPath, nullptr, nullptr);
        else StgReadItemPrinterData(printer, ctx, item, 0, nullptr);
    }
    StgSaveItemGroup(printer, ctx, first, place, valueKind, groupName);
    return TRUE;
}

// ---------------------------------------------------------------- section load and save

namespace {

bool usable(const DriverContext* ctx) { return ctx != nullptr && ctx->work != nullptr && ctx->values != nullptr; }

}  // namespace

BOOL StgLoadItems(HANDLE printer, DriverContext* ctx, int section, int mode, ConfigSyncApi* connection) {
    if (!usable(ctx) || ctx->items == nullptr || ctx->items->rows == nullptr) return FALSE;
    StgLockSettings(ctx);
    const bool readIni = may_read_ini(ctx);
    const bool customMedia = custom_media_block_applies(ctx);
    const WCHAR* iniPath = OptGetSettingsIniPath(ctx);
    LoadSections sections(iniPath);
    // A local load reads the printer's values from one copy of them; it is
    // dropped with the INI sections, before any step that may write.
    StgPrinterDataCopy printerData(printer);
    StgPrinterDataCopy* dataCopy = mode == 0 && connection == nullptr ? &printerData : nullptr;
    auto drop = [&] {
        sections.drop();
        printerData.drop();
    };
    ItemRecord* action = nullptr;
    int specialCount = 0;
    for (uint16_t i = 0; i < ctx->items->count; ++i) {
        ItemRecord* item = &ctx->items->rows[i];
        const uint16_t id = item_id(item);
        if (id < kFirstLoadedItem || in_range(id, kHeaderFirst, kHeaderLast)) continue;
        const uint32_t itemSection = ItemTypeSection(item->type);
        if (section != -1 && itemSection != static_cast<uint32_t>(section)) continue;
        // By name: only items of the requested section are offered, so a
        // by-name load never moves items of other sections out of their store.
        if (mode == STG_LOAD_BY_NAME) {
            const bool skipped = module_skips(ctx, OPT_EVENT_SECTION_ITEM_LOAD, static_cast<uint32_t>(mode), item);
            drop();
            if (skipped) continue;
            switch_to_by_name(ctx, item);
        }
        if (in_range(id, kSpecialFirst, kSpecialLast)) {
            if (OptTestFeatureBit(id - kSpecialFirst) && itemSection == VALUE_SECTION_WORK) ++specialCount;
            continue;
        }
        if (in_range(id, kLockInfoFirst, kLockInfoLast)) {
            if (id == kLockInfoFirst) {
                OptOfferModuleAction(ctx, OPT_ACTION_CAPTURE_LOCK_INFO);
                drop();
            }
            continue;
        }
        if (in_range(id, kSpecialFuncFirst, kSpecialFuncLast)) {
            OptWriteItem(ctx, item, OptTestFeatureBit(id - kSpecialFuncFirst) ? 1 : 0);
            continue;
        }
        if (item->store == ITEM_STORE_INI) {
            if (!readIni) continue;
            if (in_range(id, kActionFirst, kActionLast)) {
                if (id == kActionFirst) action = item;
                continue;
            }
            if (StgIsSecretItem(id)) {
                read_secret_item_ini(ctx, item, iniPath);
                drop();
            } else if (has_key(item) && StgHasDriveLetter(iniPath)) {
                read_item_ini(ctx, item, IniSource{iniPath, nullptr, nullptr, item_section(ctx, item), &sections});
            }
            continue;
        }
        if (item->store != ITEM_STORE_PRINTER_DATA || itemSection != VALUE_SECTION_PRINTER) continue;
        if (const PackedGroup* group = lock_group_of(id)) {
            if (id == group->first) {
                StgLoadItemGroup(printer, ctx, item, group->place, group->kind, group->name, group->first,
                                 group->last);
                drop();
            }
            continue;
        }
        if (customMedia && in_range(id, kCustomMediaFirst, kCustomMediaLast)) {
            if (id == kCustomMediaFirst) {
                StgLoadCustomMedia(printer, ctx);
                drop();
            }
            continue;
        }
        if (has_key(item)) read_item_printer_data(printer, ctx, item, mode, connection, dataCopy);
    }
    if (action != nullptr) {
        const PackedGroup& g = kPackedGroups[kActionGroup];
        StgLoadItemGroup(printer, ctx, action, g.place, g.kind, g.name, g.first, g.last);
    }
    ModuleEventSectionDone done{static_cast<uint32_t>(section), static_cast<uint32_t>(mode)};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_SECTION_LOADED, &done);
    if (OptGetItemValue(ctx, ITEM_qdmLock000InfoBitDefault, nullptr) != 0) StgReadLockDefaultData(printer, ctx);
    if (specialCount > 0) StgLoadUserInformation(ctx);
    StgUnlockSettings(ctx);
    return TRUE;
}

BOOL StgLoadSection(HANDLE printer, DriverContext* ctx, int section, int mode) {
    return StgLoadItems(printer, ctx, section, mode, nullptr);
}

BOOL StgLoadSettings(HANDLE printer, int kind, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    switch (kind) {
        case -1:
            StgLoadItems(printer, ctx, -1, 0, nullptr);
            StgLoadFontLists(printer, ctx);
            break;
        case 1:
            StgLoadItems(printer, ctx, VALUE_SECTION_WORK, 0, nullptr);
            StgLoadItems(printer, ctx, VALUE_SECTION_DEVMODE, 0, nullptr);
            break;
        case 2:
            StgLoadItems(printer, ctx, VALUE_SECTION_PRINTER, 0, nullptr);
            StgLoadFontLists(printer, ctx);
            break;
        default:
            break;
    }
    return TRUE;
}

BOOL StgStartContextSettings(DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    StgLoadSettings(ctx->printer, -1, ctx);
    return StgTakeOverFlagsIni(ctx);
}

BOOL StgSaveItems(HANDLE printer, DriverContext* ctx, int section, DWORD flags) {
    if (!usable(ctx) || ctx->items == nullptr || ctx->items->rows == nullptr) return FALSE;
    StgLockSettings(ctx);
    const bool customMedia = custom_media_block_applies(ctx);
    const bool force = (flags & STG_SAVE_FORCE) != 0;
    const bool unchangedSkipped = ctx->work->kind == 0 && section == VALUE_SECTION_PRINTER && !force;
    const bool hideLogCodes = OptGetItemValue(ctx, ITEM_qdmServerLogCode, nullptr) == 0 && StgIsClientConnection(ctx);
    const WCHAR* iniPath = OptGetSettingsIniPath(ctx);
    ItemRecord* action = nullptr;
    for (uint16_t i = 0; i < ctx->items->count; ++i) {
        ItemRecord* item = &ctx->items->rows[i];
        const uint16_t id = item_id(item);
        if ((flags & STG_SAVE_CUSTOM_FUNCS) && !in_range(id, kCustomFuncFirst, kCustomFuncLast)) continue;
        if (flags & STG_SAVE_DEVICE_ITEMS) {
            const bool device = StgIsDeviceClassItem(id) != FALSE;
            const bool media = customMedia && in_range(id, kCustomMediaFirst, kCustomMediaLast);
            if (!device && !media) continue;
            if (media && item->store != ITEM_STORE_INI) continue;
        }
        if (ItemTypeSection(item->type) != static_cast<uint32_t>(section)) continue;
        if (OptIsInFixedCodeList(kFontListCodes, id)) continue;
        if (flags == STG_SAVE_BY_NAME) {
            if (module_skips(ctx, OPT_EVENT_SECTION_ITEM_WRITE, flags, item)) continue;
            switch_to_by_name(ctx, item);
        }
        if (const PackedGroup* group = lock_group_of(id)) {
            if (id == group->first && item->store == ITEM_STORE_PRINTER_DATA)
                StgSaveItemGroup(printer, ctx, item, group->place, group->kind, group->name);
            continue;
        }
        if ((id == ITEM_qdmLogCodeUse || id == ITEM_qdmLogCode) && hideLogCodes) continue;
        if (unchangedSkipped) {
            const uint8_t* now = OptGetItemAddress(ctx, item);
            const uint8_t* then = OptGetInitialItemAddress(ctx, item);
            if (now != nullptr && then != nullptr) {
                const bool same = ItemKindIsBit(ItemTypeKind(item->type))
                                      ? OptReadItem(ctx, item) == OptReadInitialItem(ctx, item)
                                      : std::memcmp(now, then, ItemTypeWidth(item->type)) == 0;
                if (same) continue;
            }
        }
        if (in_range(id, kActionFirst, kActionLast)) {
            if (id == kActionFirst) action = item;
            continue;
        }
        StgWriteItem(printer, ctx, item, iniPath);
    }
    if (action != nullptr) {
        const PackedGroup& g = kPackedGroups[kActionGroup];
        StgSaveItemGroup(printer, ctx, action, g.place, g.kind, g.name);
    }
    BOOL result = TRUE;
    if ((flags & STG_SAVE_DEVICE_ITEMS) && customMedia && !StgSaveCustomMedia(printer, ctx)) result = FALSE;
    ModuleEventSectionDone done{static_cast<uint32_t>(section), flags};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_SECTION_WRITTEN, &done);
    StgUnlockSettings(ctx);
    if (section == VALUE_SECTION_WORK && flags == 0) StgSaveItems(printer, ctx, VALUE_SECTION_WORK, STG_SAVE_BY_NAME);
    return result;
}

BOOL StgSaveSections3And1(HANDLE printer, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    StgSaveItems(printer, ctx, VALUE_SECTION_WORK, 0);
    StgSaveItems(printer, ctx, VALUE_SECTION_DEVMODE, 0);
    return TRUE;
}
