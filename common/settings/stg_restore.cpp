// Restore files: the export and import of a set of option values as one
// section of an 8-bit INI text, and the transfer worker that serves every
// class (printer restore files, presets, quality lists, stamp and size
// sections of the settings INI, the device items of the flags INI, the model
// text file and the default section).
//
// Reads a restore file once as an image (StgLoadIniImage) and its items in
// file order from a moving cursor; falls back to the profile functions when
// the section is not in the image. Writes a section into a buffer of
// INI_SECTION_BUFFER_SIZE bytes and splices it into the file
// (StgReplaceIniSection), the file's other sections kept. The authentication,
// lock and model-text items go through the profile functions. No transfer
// of any class or direction carries a secret item (StgRstFilterNoSecrets)
// or an authentication item.
// Import and export hold the settings mutex; the worker takes no lock.

#include "core_flavour.h"
#include <cstring>
#include <iterator>
#include <vector>

#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_const_tables.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_modules.h"
#include "option/opt_private_devmode.h"
#include "option/opt_public_devmode.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_default_restore.h"
#include "settings/stg_restore.h"
#include "settings/stg_secrets.h"
#include "settings/stg_user_lists.h"
#include "wcrt.h"
#include "windows.h"

namespace {

// Rows of the walk: 0..1248 (items 1-1249), the whole table for the device
// class; rows 696-913 (items 697-914: the private header, environment and
// device-condition items) are never transferred.
constexpr uint32_t kLastWalkRow = 1248;
constexpr uint32_t kSkipRowFirst = 696;
constexpr uint32_t kSkipRowLast = 913;
// Rows up to this one are keyed by their decimal id when they have no name.
constexpr uint32_t kLastIdKeyedRow = 33;
// Rows 0-4 of the size classes stand for the five items of a size.
constexpr uint32_t kSizeRows = 5;
constexpr uint16_t kFreeSizeFirst = ITEM_wdmFreeSizeName;        // 915-919
constexpr uint16_t kSrcFreeSizeFirst = ITEM_wdmSrcFreeSizeName;  // 920-924

// Item ranges (inclusive).
constexpr uint16_t kStampWorkFirst = 1022;  // marked as stamp items by the stamp class
constexpr uint16_t kStampWorkLast = 1032;
constexpr uint16_t kDeviceFirst = 10001;
constexpr uint16_t kDeviceLast = 10434;
constexpr uint16_t kModelTextSkipLast = 10003;  // 10001-10003 skipped by the model-text ranges
constexpr uint16_t kFontItemsFirst = 10004;     // counts and buffer handles of the font lists
constexpr uint16_t kFontItemsLast = 10009;
constexpr uint16_t kCustomMediaFirst = 1495;
constexpr uint16_t kCustomMediaLast = 1543;
constexpr uint16_t kSpecialFirst = ITEM_wdmSpecial1;  // 1169-1184
constexpr uint16_t kSpecialCount = 16;
constexpr uint16_t kLockBitsFirst = 10418;
constexpr uint16_t kLockBitsLast = 10434;
constexpr uint16_t kLockItemsLast = ITEM_qdmLockDstResolutionBoth;  // 10386-10434: the administrator's locks

// User-defined custom media (stored values), and the UI value they are
// exported as.
constexpr int64_t kCustomMediaFirstCode = 1025;
constexpr int64_t kCustomMediaLastCode = 1040;
constexpr int64_t kExportedMediaUi = 1;
// qdmPresetNo after an import: no preset selected.
constexpr int64_t kNoPreset = 255;
// The fixed code list of the device items that are not device-class items.
constexpr uint16_t kNonDeviceCodeList = 5;
// Custom media: build feature bit and model flag.
constexpr uint32_t kCustomMediaFeatureBit = 12;
constexpr uint32_t kCustomMediaModelFlag = 0x1;

// Characters of a section name copy, and of a number's text that is taken
// (the item store reads 16).
constexpr DWORD kSectionCch = INI_SECTION_NAME_CCH + 1;
constexpr DWORD kNumberCch = 16;
constexpr DWORD kProbeCch = 64;

// Items replaced during an export when they hold a user-defined custom media.
const uint16_t kMediaTypeItems[RST_MEDIA_TYPE_ITEM_COUNT] = {
    ITEM_dmMediaType, ITEM_qdmMediaType, ITEM_qdmCoverMediaType, ITEM_qdmBackCoverMediaType,
    ITEM_qdmMPInputMediaType, ITEM_qdmChapterMediaType, ITEM_qdmReverseCoverMediaType,
};

// The locked settings in checking order: item and the lock that guards it.
struct LockedItem {
    uint16_t item;
    BOOL (*isLocked)(const DriverContext*);
};
const LockedItem kLockedItems[] = {
    {ITEM_dmDefaultSource, OptIsTrayLocked},           {ITEM_qdmMediaType, OptIsMediaTypeLocked},
    {ITEM_qdmFuncSelectNup, OptIsNupKindLocked},       {ITEM_qdmNUPPOSTKind, OptIsNupKindLocked},
    {ITEM_qdmPrnMethod, OptIsPrintTypeLocked},         {ITEM_qdmFuncSelectDuplex, OptIsDuplexLocked},
    {ITEM_dmColor, OptIsColorLocked},                  {ITEM_qdmDstResolutionBoth, OptIsResolutionLocked},
    {ITEM_qdmDstResolutionW, OptIsResolutionLocked},   {ITEM_qdmDstResolutionH, OptIsResolutionLocked},
};
// qdmNUPPOSTKind values that pass while the whole N-up lock is set.
constexpr int64_t kNupKindFirst = 1;
constexpr int64_t kNupKindLast = 4;

// Secrets and file names never carried by a plain import (with the ranges of
// the portable filter) and never written by a plain export. qdmDiskSpace
// (681) is in both: a plain export never writes it, so a plain import must
// not wait for it.
const uint16_t kSecrets[] = {207, 208, 608, 609, 610, 681, 682, 683};
// Notification capabilities and notification items.
const uint16_t kNotifyCaps[] = {562, 563};
const uint16_t kNotifyItems[] = {530, 531, 562, 563};
// The authentication-mode and lock items of a plain export, and of a plain
// import (only the two authentication modes).
constexpr uint16_t kAuthMode = ITEM_qdmPrnFuncAuthenticationMode;              // 10354
constexpr uint16_t kAuthSecureMode = ITEM_qdmPrnFuncAuthenticationSecureMode;  // 10355
constexpr uint16_t kLockInfo = ITEM_qdmLockInfoLockInfo;                       // 10386

bool in_range(uint16_t id, uint16_t first, uint16_t last) { return id >= first && id <= last; }

template <size_t N>
bool in_list(uint16_t id, const uint16_t (&list)[N]) {
    for (uint16_t v : list)
        if (v == id) return true;
    return false;
}

bool usable(const DriverContext* ctx) {
    return ctx != nullptr && ctx->work != nullptr && ctx->values != nullptr && ctx->items != nullptr &&
           ctx->items->rows != nullptr;
}

bool custom_media_applies(const DriverContext* ctx) {
    return OptTestFeatureBit(kCustomMediaFeatureBit) && OptTestModelFlag(ctx, kCustomMediaModelFlag);
}

bool has_field(uint64_t flags, uint64_t mask) { return (flags & mask) != 0; }

// ---------------------------------------------------------------- item filters
// Each answers whether the item may be transferred; id 0 never passes.

bool filter_model_text(uint16_t id) { return id != 0 && !in_range(id, 1, 5); }

bool filter_portable(uint16_t id) {
    return id != 0 && !in_range(id, 1, 5) && !in_range(id, 697, 914) && !in_range(id, 1250, 1543) &&
           !in_range(id, kDeviceFirst, kDeviceLast) && !in_list(id, kSecrets);
}

bool filter_no_notify_caps(uint16_t id) { return id != 0 && !in_list(id, kNotifyCaps); }

bool filter_model_range(uint16_t id) { return StgIsDeviceClassItem(id) != FALSE; }

bool filter_custom_media(const DriverContext* ctx, uint16_t id) {
    return in_range(id, kCustomMediaFirst, kCustomMediaLast) && custom_media_applies(ctx);
}

// The authentication working items 1112-1116 (user name, password, network
// key and the two re-entries) belong to one authentication at the printer:
// no transfer carries them, the user name included.
bool filter_no_auth_secrets(uint16_t id) { return id != 0 && !in_range(id, 1112, 1116); }

bool filter_no_notify(uint16_t id) { return id != 0 && !in_list(id, kNotifyItems); }

bool filter_no_lock_info(uint16_t id) { return id != 0 && !in_range(id, 1201, 1216); }

bool filter_no_passwords(uint16_t id) { return id != 0 && !in_list(id, kSecrets); }

// ---------------------------------------------------------------- guards

// Keeps the printer-name slot and puts it back when it goes out of scope.
class SlotGuard {
public:
    explicit SlotGuard(DriverContext* ctx) : ctx_(ctx) {
        const WCHAR* name = OptGetPrinterName(ctx);
        if (name != nullptr) lstrcpynW(saved_, name, MAX_PATH);
    }
    ~SlotGuard() { restore(); }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
    void point(const WCHAR* name) {
        if (name != nullptr) lstrcpynW(ctx_->work->printerName, name, MAX_PATH);
    }
    void restore() { lstrcpynW(ctx_->work->printerName, saved_, MAX_PATH); }

private:
    DriverContext* ctx_;
    WCHAR saved_[MAX_PATH] = {};
};

// Points an item record's INI section and key at the restore section and the
// item's key for one transfer, and puts the record's own back.
class ItemKeyGuard {
public:
    ItemKeyGuard(ItemRecord* item, const WCHAR* section, const WCHAR* key)
        : item_(item), section_(item->iniSection), key_(item->key) {
        item->iniSection = section;
        item->key = key;
    }
    ~ItemKeyGuard() {
        item_->iniSection = section_;
        item_->key = key_;
    }
    ItemKeyGuard(const ItemKeyGuard&) = delete;
    ItemKeyGuard& operator=(const ItemKeyGuard&) = delete;

private:
    ItemRecord* item_;
    const WCHAR* section_;
    const WCHAR* key_;
};

// ---------------------------------------------------------------- values

// A decimal integer as the item store takes it: blanks, an optional sign,
// at least one digit, blanks; at most kNumberCch characters.
bool is_number_text(const WCHAR* text) {
    if (lstrlenW(text) > static_cast<int>(kNumberCch)) return false;
    const WCHAR* p = text;
    while (*p == TEXT(' ') || *p == TEXT('\t')) ++p;
    if (*p == TEXT('+') || *p == TEXT('-')) ++p;
    const WCHAR* digits = p;
    while (*p >= TEXT('0') && *p <= TEXT('9')) ++p;
    if (p == digits) return false;
    while (*p == TEXT(' ') || *p == TEXT('\t')) ++p;
    return *p == 0;
}

bool is_text_kind(uint32_t kind) {
    return ItemKindIsAnsiText(kind) || ItemKindIsWideText(kind) || ItemKindIsRegistryText(kind);
}

// A parsed number as the item would hold it (what OptReadItem answers after
// the store wrote it); false for kinds that hold no number.
bool value_as_item(const ItemRecord* item, int64_t v, int64_t* out) {
    const uint32_t kind = ItemTypeKind(item->type);
    if (ItemKindIsBit(kind)) {
        *out = v != 0 ? 1 : 0;
        return true;
    }
    switch (kind) {
        case ITEM_KIND_I8:
            *out = static_cast<int8_t>(v);
            return true;
        case ITEM_KIND_I16:
            *out = static_cast<int16_t>(v);
            return true;
        case ITEM_KIND_U8:
            *out = static_cast<uint8_t>(v);
            return true;
        case ITEM_KIND_U16:
            *out = static_cast<uint16_t>(v);
            return true;
        case ITEM_KIND_I32:
        case ITEM_KIND_U32:
            *out = static_cast<uint32_t>(v);
            return true;
        default:
            return false;
    }
}

// Whether a parsed number is a value of the item as an export writes it:
// the signed range of a signed 8- or 16-bit item, the unsigned range of an
// unsigned one; a 32-bit or byte item takes either form of its width (a
// 32-bit item is read unsigned). The item store would cut anything else to
// the width ("99999" a 16-bit -31073), a value the file never held.
bool fits_item(const ItemRecord* item, int64_t v) {
    const uint32_t kind = ItemTypeKind(item->type);
    if (ItemKindIsBit(kind)) return true;
    switch (kind) {
        case ITEM_KIND_I8:
            return v >= INT8_MIN && v <= INT8_MAX;
        case ITEM_KIND_I16:
            return v >= INT16_MIN && v <= INT16_MAX;
        case ITEM_KIND_U8:
            return v >= 0 && v <= UINT8_MAX;
        case ITEM_KIND_U16:
            return v >= 0 && v <= UINT16_MAX;
        default:
            break;
    }
    const uint32_t width = ItemTypeWidth(item->type);
    const int64_t bits = width >= 1 && width <= 4 ? 8 * static_cast<int64_t>(width) : 32;
    return v >= -(int64_t{1} << (bits - 1)) && v < (int64_t{1} << bits);
}

// Reads one item whose record is pointed at the section: from the section
// image at *cursor, or through the profile functions (image null). A number
// item whose text does not parse is left unchanged (not taken); one whose
// number does not fit the item is left unchanged too, but counts as taken:
// the file was read, its value is refused as a program's out-of-range field
// is. A text item whose key is present with an empty value becomes empty
// (the export writes an empty text that way). true when taken.
bool read_item(DriverContext* ctx, ItemRecord* item, const WCHAR* file, const char* image, DWORD* cursor) {
    static constexpr WCHAR kAbsent[] = TEXT("\x01");
    const uint32_t kind = ItemTypeKind(item->type);
    WCHAR text[kProbeCch] = {};
    DWORD probe = cursor != nullptr ? *cursor : 0;
    if (image != nullptr) StgReadIniImageString(item->key, kAbsent, text, kProbeCch, image, &probe);
    else StgIniReadString(item->iniSection, item->key, kAbsent, text, kProbeCch, file);
    if (lstrcmpW(text, kAbsent) == 0) return false;
    if (!is_text_kind(kind)) {
        if (!is_number_text(text)) return false;
        if (!fits_item(item, _wcstoi64(text, nullptr, 10))) {
            if (image != nullptr) *cursor = probe;
            return true;
        }
    } else if (text[0] == 0 && !ItemKindIsRegistryText(kind)) {
        if (image != nullptr) *cursor = probe;
        return OptSetItemText(ctx, item, TEXT("")) != nullptr;
    }
    return StgReadItemIni(ctx, item, file, image, image != nullptr ? cursor : nullptr) != 0;
}

// The key of the item in row: its name, or its decimal id for the public
// fields without one; null when it has neither.
const WCHAR* item_key(const DriverContext* ctx, const ItemRecord* item, uint32_t row, WCHAR* idText, size_t cch) {
    const WCHAR* name = OptGetItemName(ctx, static_cast<uint16_t>(item->id));
    if (name != nullptr && name[0] != 0) return name;
    if (row > kLastIdKeyedRow) return nullptr;
    swprintf_s(idText, cch, TEXT("%u"), static_cast<unsigned>(item->id));
    return idText;
}

// ---------------------------------------------------------------- sections

// The section of a transfer (normalised) into dst; false when it is empty.
bool choose_section(DriverContext* ctx, DWORD flags, WCHAR* dst) {
    const bool import = has_field(flags, RST_IMPORT);
    const WCHAR* name = nullptr;
    if (has_field(flags, RST_LANGUAGE_LEVEL)) name = import ? StgGetLanguageSectionName(ctx) : OptGetPrinterName(ctx);
    else if (has_field(flags, RST_CLASS_MODEL_TEXT) && import) name = StgGetLanguageSectionName(ctx);
    else if (has_field(flags, RST_FIXED_SECTION)) name = RST_FIXED_SECTION_NAME;
    else name = OptGetPrinterName(ctx);
    if (name == nullptr || name[0] == 0) return false;
    lstrcpynW(dst, name, kSectionCch);
    StgNormaliseSectionName(dst);
    return true;
}

const ModelDescription* model_of(const DriverContext* ctx) {
    return ctx->model != nullptr ? ctx->model : OptGetContextTemplate()->model;
}

uint32_t model_number(const DriverContext* ctx, int slot) {
    const ModelDescription* md = model_of(ctx);
    return md != nullptr ? static_cast<uint32_t>(md->slots[slot].number) : 0;
}

// ---------------------------------------------------------------- the walk

// State of one transfer.
struct Transfer {
    DriverContext* ctx;
    HANDLE printer;
    const WCHAR* file;
    DWORD flags;
    const WCHAR* section;
    bool import;
    const char* image;  // the section in the file's image, or null
    DWORD cursor;
    char* buffer;       // export: the section text
    DWORD position;
};

// ---------------------------------------------------------------- the library's variant

const StgRestoreVariant* g_variant = nullptr;

// Warnings of this thread found while it holds the settings mutex; shown
// once it has released it. Plain data only: a thread-local with a
// destructor would keep the library from ever being unloaded. One import
// finds at most two; more than kMaxPendingWarnings are dropped.
struct PendingWarning {
    DriverContext* ctx;
    uint16_t stringId;
    WCHAR file[MAX_PATH];
};
constexpr int kMaxPendingWarnings = 8;
thread_local PendingWarning t_pendingWarnings[kMaxPendingWarnings];
thread_local int t_pendingCount = 0;

void show_pending_warnings() {
    const StgRestoreVariant* v = g_variant;
    // Taken one at a time: a warning's box may lead to another import.
    while (t_pendingCount > 0) {
        PendingWarning w = t_pendingWarnings[0];
        for (int i = 1; i < t_pendingCount; ++i) t_pendingWarnings[i - 1] = t_pendingWarnings[i];
        --t_pendingCount;
        if (v != nullptr && v->pfnWarn != nullptr) v->pfnWarn(w.ctx, w.stringId, w.file);
    }
}

void warn(DriverContext* ctx, uint16_t stringId, const WCHAR* file) {
    if (g_variant == nullptr || g_variant->pfnWarn == nullptr) return;
    if (t_pendingCount < kMaxPendingWarnings) {
        PendingWarning& w = t_pendingWarnings[t_pendingCount++];
        w.ctx = ctx;
        w.stringId = stringId;
        lstrcpynW(w.file, file, MAX_PATH);
    }
    // A warning box never waits for the user while the mutex is held.
    if (StgGetSettingsLockDepth() == 0) show_pending_warnings();
}

// The item a row stands for after the class rules, or null when it is left
// out. *end := true when the walk stops at this row.
ItemRecord* select_item(Transfer& t, uint32_t row, bool* end) {
    DriverContext* ctx = t.ctx;
    const DWORD flags = t.flags;
    const bool plainImport = flags == RST_IMPORT;
    const bool plainExport = flags == RST_EXPORT;
    ItemRecord* item = &ctx->items->rows[row];
    uint16_t id = static_cast<uint16_t>(item->id);
    if (has_field(flags, RST_CLASS_PRESET) &&
        (t.import || has_field(flags, RST_PROBE) || has_field(flags, RST_LANGUAGE_LEVEL)) &&
        !has_field(item->flags, ITEM_IN_PRESET_MASK))
        return nullptr;
    if (has_field(flags, RST_CLASS_QUALITY) && !has_field(item->flags, ITEM_IN_QUALITY_LIST_MASK)) return nullptr;
    if (has_field(flags, RST_CLASS_STAMP)) {
        if (in_range(id, kStampWorkFirst, kStampWorkLast) && (g_variant == nullptr || g_variant->markStampWorkItems))
            item->flags = (item->flags & ~ITEM_IN_STAMP_MASK) | ITEM_IN_STAMP;
        if (!has_field(item->flags, ITEM_IN_STAMP_MASK)) return nullptr;
    } else if (in_range(id, kStampWorkFirst, kStampWorkLast)) {
        // Without the stamp class an export leaves them out, so an import
        // does not look for them either.
        return nullptr;
    }
    if (has_field(flags, RST_CLASS_MODEL_TEXT) && !filter_model_text(id)) return nullptr;
    if (has_field(flags, RST_CLASS_SOURCE_SIZE | RST_CLASS_SIZE)) {
        if (row >= kSizeRows) {
            *end = true;
            return nullptr;
        }
        const uint16_t first = has_field(flags, RST_CLASS_SOURCE_SIZE) ? kSrcFreeSizeFirst : kFreeSizeFirst;
        id = static_cast<uint16_t>(first + row);
        item = OptFindItem(ctx, id);
        if (item == nullptr) return nullptr;
    }
    ModuleEventDefaultItem filter{item, 0};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_DEFAULT_SECTION_ITEM, &filter);
    if (filter.skip != 0) return nullptr;
    if (has_field(flags, RST_CLASS_WORK) && ItemTypeSection(item->type) != VALUE_SECTION_WORK) return nullptr;
    if (has_field(flags, RST_CLASS_DEVICE) && !filter_model_range(id) && !filter_custom_media(ctx, id)) return nullptr;
    if (plainImport && (!filter_portable(id) || !filter_no_notify_caps(id))) return nullptr;
    if (has_field(flags, RST_FIXED_SECTION) && !has_field(item->flags, ITEM_IN_PRESET_MASK)) return nullptr;
    if (!filter_no_auth_secrets(id)) return nullptr;
    if (!StgRstFilterNoSecrets(id)) return nullptr;
    if (has_field(flags, RST_CLASS_MODEL_TEXT) && !filter_no_notify(id)) return nullptr;
    if (!filter_no_lock_info(id)) return nullptr;
    if (plainExport && !filter_no_passwords(id)) return nullptr;
    return item;
}

// Walks the rows; import: false when any item could not be taken (the walk
// goes on); export: false at the first line that could not be appended.
bool walk_items(Transfer& t) {
    DriverContext* ctx = t.ctx;
    const uint32_t rowCount = ctx->items->count;
    if (rowCount == 0) return true;
    const uint32_t lastRow = has_field(t.flags, RST_CLASS_DEVICE) ? rowCount - 1
                                                                  : (kLastWalkRow < rowCount ? kLastWalkRow : rowCount - 1);
    bool ok = true;
    for (uint32_t row = 0; row <= lastRow; ++row) {
        if (row >= kSkipRowFirst && row <= kSkipRowLast) continue;
        bool end = false;
        ItemRecord* item = select_item(t, row, &end);
        if (end) break;
        if (item == nullptr) continue;
        WCHAR idText[8] = {};
        // A size section holds one size under the size items' names; the
        // source-size class reads that same size into the source items.
        const ItemRecord* named = item;
        if (has_field(t.flags, RST_CLASS_SOURCE_SIZE) && (named = OptFindItem(ctx, kFreeSizeFirst + row)) == nullptr)
            continue;
        const WCHAR* key = item_key(ctx, named, row, idText, std::size(idText));
        if (key == nullptr) continue;
        ItemKeyGuard guard(item, t.section, key);
        if (t.import) {
            if (!read_item(ctx, item, t.file, t.image, &t.cursor)) ok = false;
            if (t.flags == RST_IMPORT && item->id == ITEM_qdmPresetNo) OptWriteItem(ctx, item, kNoPreset);
        } else if (!StgWriteItemIni(t.printer, ctx, item, t.file, t.buffer, &t.position, INI_SECTION_BUFFER_SIZE)) {
            return false;
        }
    }
    return ok;
}

// Reads a header value of the section (RST_ABSENT when absent or empty).
int32_t read_header_value(const WCHAR* file, const WCHAR* section, const char* image, const WCHAR* key) {
    if (image != nullptr) {
        DWORD cursor = 0;
        return StgReadIniImageInt(key, static_cast<int>(RST_ABSENT), image, &cursor);
    }
    return static_cast<int32_t>(StgIniReadInt(section, key, static_cast<INT>(RST_ABSENT), file));
}

// Writes one key of the items' INI text, through the profile functions.
bool write_profile_text(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
    return StgIniWriteString(section, key, value, file) != 0;
}

}  // namespace

// ---------------------------------------------------------------- header

BOOL StgSameMajorVersion(uint16_t a, uint16_t b) { return a / 100 == b / 100; }

BOOL StgWriteRestoreHeader(const WCHAR* file, char* buffer, DriverContext* ctx, const WCHAR* section,
                           DWORD* position, BOOL versionOnly) {
    if (!usable(ctx) || section == nullptr) return FALSE;
    if (buffer != nullptr ? position == nullptr : !StgIsDrivePath(file)) return FALSE;
    struct Line {
        const WCHAR* key;
        uint32_t value;
    };
    const Line lines[] = {
        {RST_KEY_VERSION, model_number(ctx, MODEL_SLOT_RESTORE_FILE_VERSION)},
        {RST_KEY_MACHINE, model_number(ctx, MODEL_SLOT_MACHINE_ID)},
        {RST_KEY_LANGUAGE, OptValueAsU32(OptGetItemValue(ctx, ITEM_qdmLanguageID, nullptr))},
        {RST_KEY_OS_KIND, OptValueAsU32(OptGetItemValue(ctx, ITEM_qdmOSKind, nullptr))},
    };
    const size_t count = versionOnly ? 1 : std::size(lines);
    for (size_t i = 0; i < count; ++i) {
        WCHAR text[16] = {};
        swprintf_s(text, std::size(text), TEXT("%u"), lines[i].value);
        const BOOL written = buffer != nullptr
                                 ? StgAppendIniLine(position, lines[i].key, text, buffer, INI_SECTION_BUFFER_SIZE)
                                 : StgIniWriteString(section, lines[i].key, text, file);
        if (!written) return FALSE;
    }
    return TRUE;
}

BOOL StgCheckRestoreHeader(const WCHAR* file, const WCHAR* section, DWORD flags, DriverContext* ctx,
                           const char* sectionImage, char* buffer, DWORD* position, BOOL sameMajor) {
    if (!usable(ctx) || section == nullptr) return FALSE;
    const bool stampOrSize = has_field(flags, RST_CLASS_STAMP | RST_CLASS_SIZE);
    const bool noHeader = !stampOrSize && has_field(flags, RST_CLASS_SOURCE_SIZE | RST_CLASS_MODEL_TEXT);
    if (has_field(flags, RST_EXPORT)) {
        if (noHeader) return TRUE;
        return StgWriteRestoreHeader(file, buffer, ctx, section, position, stampOrSize ? TRUE : FALSE);
    }
    if (noHeader || has_field(flags, RST_LANGUAGE_LEVEL)) return TRUE;
    const int32_t version = read_header_value(file, section, sectionImage, RST_KEY_VERSION);
    if (stampOrSize) {
        if (version == static_cast<int32_t>(RST_ABSENT)) return TRUE;
    } else {
        const int32_t machine = read_header_value(file, section, sectionImage, RST_KEY_MACHINE);
        const int32_t language = read_header_value(file, section, sectionImage, RST_KEY_LANGUAGE);
        const int32_t absent = static_cast<int32_t>(RST_ABSENT);
        if (version == absent || machine == absent || language == absent) return FALSE;
        if (static_cast<uint32_t>(machine) != model_number(ctx, MODEL_SLOT_MACHINE_ID)) return FALSE;
        if (static_cast<uint32_t>(language) != OptValueAsU32(OptGetItemValue(ctx, ITEM_qdmLanguageID, nullptr)))
            return FALSE;
        if (version < 0 || version > 0xFFFF) return FALSE;
        const uint32_t restoreVersion = model_number(ctx, MODEL_SLOT_RESTORE_FILE_VERSION);
        const bool versionOk = sameMajor ? StgSameMajorVersion(static_cast<uint16_t>(version),
                                                               static_cast<uint16_t>(restoreVersion)) != 0
                                         : static_cast<uint32_t>(version) == restoreVersion;
        if (!versionOk) return FALSE;
    }
    const uint32_t devmodeVersion = model_number(ctx, MODEL_SLOT_MODEL_VERSION);
    if (version >= 300 && devmodeVersion >= 300 &&
        StgCompareVersions(static_cast<uint32_t>(version), devmodeVersion) == 1)
        StgRunDevmodeConversion(static_cast<uint32_t>(version), devmodeVersion, ctx);
    return TRUE;
}

uint32_t StgReadRestoreOSKind(const WCHAR* file, DriverContext* ctx) {
    if (!usable(ctx) || !StgIsDrivePath(file)) return RST_ABSENT;
    WCHAR section[kSectionCch] = {};
    const WCHAR* slot = OptGetPrinterName(ctx);
    if (slot == nullptr || slot[0] == 0) return RST_ABSENT;
    lstrcpynW(section, slot, kSectionCch);
    return StgIniReadInt(section, RST_KEY_OS_KIND, static_cast<INT>(RST_ABSENT), file);
}

// ---------------------------------------------------------------- lock check

BOOL StgCheckLockedItem(DriverContext* ctx, const WCHAR* file, const WCHAR* section, const WCHAR* key,
                        uint16_t itemId) {
    if (!usable(ctx) || key == nullptr || !StgIsDrivePath(file)) return FALSE;
    ItemRecord* item = nullptr;
    const int64_t current = OptGetItemValue(ctx, itemId, &item);
    if (item == nullptr) return FALSE;
    WCHAR text[INI_SECTION_NAME_CCH] = {};
    StgIniReadString(section, key, TEXT(""), text, INI_SECTION_NAME_CCH, file);
    if (!is_number_text(text)) return FALSE;
    const int64_t parsed = _wcstoi64(text, nullptr, 10);
    if (itemId == ITEM_qdmNUPPOSTKind && OptIsNupKindAllLocked(ctx))
        return parsed >= kNupKindFirst && parsed <= kNupKindLast;
    int64_t fileValue = 0;
    return value_as_item(item, parsed, &fileValue) && fileValue == current;
}

BOOL StgCheckLockedItemsMatch(DriverContext* ctx, const WCHAR* file, const WCHAR* section, DWORD flags) {
    (void)flags;
    if (!usable(ctx)) return FALSE;
    for (const LockedItem& locked : kLockedItems) {
        if (!locked.isLocked(ctx)) continue;
        if (!StgCheckLockedItem(ctx, file, section, OptGetItemName(ctx, locked.item), locked.item)) return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- the device class

BOOL StgRstFilterCustomMedia(const DriverContext* ctx, uint16_t itemId) {
    return ctx != nullptr && filter_custom_media(ctx, itemId) ? TRUE : FALSE;
}

BOOL StgRstFilterModelRange(uint16_t itemId) {
    return in_range(itemId, kDeviceFirst, kDeviceLast) && !OptIsInFixedCodeList(kNonDeviceCodeList, itemId) ? TRUE
                                                                                                            : FALSE;
}

BOOL StgIsDeviceClassItem(uint16_t itemId) {
    if (!in_range(itemId, kDeviceFirst, kDeviceLast) || OptIsInFixedCodeList(kNonDeviceCodeList, itemId)) return FALSE;
    // Only printer data, which only administrators write, holds these.
    return itemId != ITEM_qdmDllLogCode && itemId != ITEM_qdmLogging && !in_range(itemId, kLockInfo, kLockItemsLast);
}

// ---------------------------------------------------------------- the worker

BOOL StgTransferRestoreSection(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    OptSetRestoreResult(ctx, RST_OK);
    if (!StgIsDrivePath(file)) return FALSE;
    const bool import = has_field(flags, RST_IMPORT);
    if (import == has_field(flags, RST_EXPORT)) return FALSE;
    WCHAR section[kSectionCch] = {};
    if (!choose_section(ctx, flags, section)) return FALSE;

    Transfer t{ctx, printer, file, flags, section, import, nullptr, 0, nullptr, 0};
    char* image = nullptr;
    BOOL result = FALSE;
    if (import) {
        image = StgLoadIniImage(file);
        if (image == nullptr) {
            OptSetRestoreResult(ctx, RST_UNREADABLE);
            return FALSE;
        }
        t.image = StgFindIniImageSection(section, image);
    } else {
        t.buffer = static_cast<char*>(GlobalAlloc(GPTR, INI_SECTION_BUFFER_SIZE));
        if (t.buffer == nullptr) return FALSE;
        if (!StgAppendIniSectionHeader(&t.position, section, t.buffer, INI_SECTION_BUFFER_SIZE)) goto done;
    }

    if (!StgCheckRestoreHeader(file, section, flags, ctx, t.image, t.buffer, &t.position, TRUE)) {
        if (import) {
            OptSetRestoreResult(ctx, RST_VERSION_MISMATCH);
            result = TRUE;
            if (!has_field(flags, RST_SILENT) && !has_field(flags, RST_CLASS_QUALITY))
                warn(ctx, RST_WARN_HEADER, file);
        }
        goto done;
    }
    if (flags == RST_IMPORT && OptIsAnySettingLocked(ctx) && !StgCheckLockedItemsMatch(ctx, file, section, flags)) {
        OptSetRestoreResult(ctx, RST_LOCK_MISMATCH);
        warn(ctx, RST_WARN_LOCKED, file);
        goto done;
    }

    result = walk_items(t) ? TRUE : FALSE;
    if (!import) {
        // A section that could not be built whole is not written at all.
        if (!result) goto done;
        if (flags == RST_EXPORT) StgExportModelText(file, RST_EXPORT | RST_CLASS_MODEL_TEXT, ctx);
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
        result = StgReplaceIniSection(ctx, file, section, t.buffer, t.position);
        if (!result) goto done;
    }
    {
        ModuleEventRestoreFile chapters{flags, file};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_RESTORE_CHAPTER_KEYS, &chapters);
    }

done:
    if (image != nullptr) StgFreeIniImage(image);
    if (t.buffer != nullptr) GlobalFree(t.buffer);
    return result;
}

// ---------------------------------------------------------------- authentication and lock items

BOOL StgTransferAuthAndLockItems(const WCHAR* file, DWORD flags, DriverContext* ctx, uint16_t first, uint16_t last) {
    if (flags != RST_EXPORT && flags != RST_IMPORT) return TRUE;
    if (!usable(ctx) || !StgIsDrivePath(file)) return FALSE;
    WCHAR section[kSectionCch] = {};
    if (!choose_section(ctx, flags, section)) return FALSE;
    const bool import = flags == RST_IMPORT;
    if (import && !StgCanWriteBidiFlagData(ctx)) return TRUE;
    BOOL result = TRUE;
    for (uint32_t id = first; id <= last; ++id) {
        const uint16_t itemId = static_cast<uint16_t>(id);
        const bool carried = itemId == kAuthMode || itemId == kAuthSecureMode ||
                             (!import && (itemId == kLockInfo || in_range(itemId, kLockBitsFirst, kLockBitsLast)));
        if (!carried || !StgRstFilterNoSecrets(itemId)) continue;
        ItemRecord* item = OptFindItem(ctx, itemId);
        const WCHAR* name = OptGetItemName(ctx, itemId);
        if (item == nullptr || name == nullptr) continue;
        if (import) {
            bool taken = false;
            {
                ItemKeyGuard guard(item, section, name);
                taken = read_item(ctx, item, file, nullptr, nullptr);
            }
            if (!taken) result = FALSE;
            else StgWriteItemPrinterData(ctx->printer, ctx, item);
            continue;
        }
        bool written = false;
        if (itemId == kLockInfo) {
            written = write_profile_text(section, name, OptIsAnySettingLocked(ctx) ? TEXT("1") : TEXT("0"), file);
        } else {
            ItemKeyGuard guard(item, section, name);
            written = StgWriteItemIni(ctx->printer, ctx, item, file, nullptr, nullptr, 0) != 0;
        }
        if (!written) result = FALSE;
    }
    return result;
}

// ---------------------------------------------------------------- model text file and item ranges

namespace {

// StgTransferItemRange; on export with a buffer the lines are appended to it
// (a whole section being built) instead of written through the profile
// functions.
BOOL transfer_range(const WCHAR* file, DWORD flags, DriverContext* ctx, const WCHAR* section, uint16_t first,
                    uint16_t last, char* buffer, DWORD* position) {
    const bool exporting = has_field(flags, RST_EXPORT);
    BOOL result = TRUE;
    for (uint32_t id = first; id <= last; ++id) {
        const uint16_t itemId = static_cast<uint16_t>(id);
        if (!StgRstFilterNoSecrets(itemId)) continue;
        if (has_field(flags, RST_CLASS_MODEL_TEXT) && in_range(itemId, kDeviceFirst, kModelTextSkipLast)) continue;
        ItemRecord* item = OptFindItem(ctx, itemId);
        const WCHAR* name = OptGetItemName(ctx, itemId);
        if (item == nullptr || name == nullptr || name[0] == 0) continue;
        // The font items hold counts and buffer handles of this context:
        // written as 0 and never taken from a file.
        const bool fontItem = in_range(itemId, kFontItemsFirst, kFontItemsLast);
        bool done = false;
        if (exporting) {
            const WCHAR* fixed = fontItem ? TEXT("0")
                                 : itemId == kLockInfo ? (OptIsAnySettingLocked(ctx) ? TEXT("1") : TEXT("0"))
                                                       : nullptr;
            if (fixed != nullptr) {
                done = buffer != nullptr ? StgAppendIniLine(position, name, fixed, buffer, INI_SECTION_BUFFER_SIZE) != 0
                                         : write_profile_text(section, name, fixed, file);
            } else {
                ItemKeyGuard guard(item, section, name);
                done = StgWriteItemIni(ctx->printer, ctx, item, file, buffer, position, INI_SECTION_BUFFER_SIZE) != 0;
            }
        } else {
            if (fontItem) continue;
            ItemKeyGuard guard(item, section, name);
            done = read_item(ctx, item, file, nullptr, nullptr);
        }
        if (!done) result = FALSE;
    }
    return result;
}

}  // namespace

BOOL StgTransferItemRange(const WCHAR* file, DWORD flags, DriverContext* ctx, const WCHAR* section, uint16_t first,
                          uint16_t last) {
    if (!usable(ctx) || section == nullptr || !StgIsDrivePath(file)) return FALSE;
    WCHAR normalised[kSectionCch] = {};
    lstrcpynW(normalised, section, kSectionCch);
    StgNormaliseSectionName(normalised);
    return transfer_range(file, flags, ctx, normalised, first, last, nullptr, nullptr);
}

BOOL StgTransferModelItems(const WCHAR* file, DWORD flags, DriverContext* ctx) {
    if (!usable(ctx) || !StgIsDrivePath(file)) return FALSE;
    const WCHAR* section = RST_MODEL_TEXT_SECTION_NAME;
    if (!has_field(flags, RST_EXPORT)) {
        const BOOL device = transfer_range(file, flags, ctx, section, kDeviceFirst, kDeviceLast, nullptr, nullptr);
        const BOOL printer = transfer_range(file, flags, ctx, section, 1453, kCustomMediaLast, nullptr, nullptr);
        return device && printer;
    }
    // The section is the file's whole record of these items: built at once
    // and spliced in, the file's other sections kept.
    char* buffer = static_cast<char*>(GlobalAlloc(GPTR, INI_SECTION_BUFFER_SIZE));
    if (buffer == nullptr) return FALSE;
    DWORD position = 0;
    BOOL result = StgAppendIniSectionHeader(&position, section, buffer, INI_SECTION_BUFFER_SIZE) &&
                  transfer_range(file, flags, ctx, section, kDeviceFirst, kDeviceLast, buffer, &position) &&
                  transfer_range(file, flags, ctx, section, 1453, kCustomMediaLast, buffer, &position);
    if (result) {
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
        const uint32_t error = OptGetRestoreResult(ctx);
        result = StgReplaceIniSection(ctx, file, section, buffer, position);
        OptSetRestoreResult(ctx, error);  // the model text file's own failure is not the export's
    }
    GlobalFree(buffer);
    return result;
}

BOOL StgExportModelText(const WCHAR* file, DWORD flags, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    WCHAR path[MAX_PATH] = {};
    if (has_field(flags, RST_CLASS_MODEL_TEXT)) {
        StgBuildCommonSettingsPath(path, MAX_PATH, RST_MODEL_TEXT_FILE_NAME, ctx);
    } else if (file != nullptr) {
        lstrcpynW(path, file, MAX_PATH);
    }
    if (!StgIsDrivePath(path)) return FALSE;
    return StgTransferModelItems(path, flags, ctx);
}

// ---------------------------------------------------------------- custom media

BOOL StgSaveCustomMediaTypes(DriverContext* ctx, SavedMediaTypes* saved) {
    if (!usable(ctx) || saved == nullptr) return FALSE;
    *saved = SavedMediaTypes{};
    for (uint32_t i = 0; i < RST_MEDIA_TYPE_ITEM_COUNT; ++i) {
        ItemRecord* item = nullptr;
        const int64_t stored = OptGetItemValue(ctx, kMediaTypeItems[i], &item);
        saved->uiValues[i] = OptGetItemUiValue(ctx, item);
        saved->custom[i] = stored >= kCustomMediaFirstCode && stored <= kCustomMediaLastCode ? 1 : 0;
    }
    for (uint32_t i = 0; i < RST_MEDIA_TYPE_ITEM_COUNT; ++i)
        if (saved->custom[i] != 0) OptSetItemUiValueById(ctx, kMediaTypeItems[i], kExportedMediaUi);
    saved->replaced = 1;
    return TRUE;
}

void StgRestoreCustomMediaTypes(DriverContext* ctx, const SavedMediaTypes* saved) {
    if (!usable(ctx) || saved == nullptr || saved->replaced == 0) return;
    for (uint32_t i = 0; i < RST_MEDIA_TYPE_ITEM_COUNT; ++i)
        if (saved->custom[i] != 0) OptSetItemUiValueById(ctx, kMediaTypeItems[i], saved->uiValues[i]);
}

// ---------------------------------------------------------------- export

namespace {

bool is_settings_export(DWORD flags) {
    const DWORD base = flags & ~RST_SILENT;
    return base == 0 || base == RST_EXPORT || base == RST_CLASS_PRESET || base == (RST_CLASS_PRESET | RST_EXPORT);
}

bool is_settings_import(DWORD flags) {
    return flags == 0 || flags == RST_IMPORT || flags == RST_SILENT || flags == (RST_SILENT | RST_IMPORT);
}

bool is_bare(DWORD flags) {
    return flags == 0 || flags == RST_EXPORT || flags == RST_SILENT || flags == (RST_SILENT | RST_EXPORT);
}

// The user-size index of a paper code, or -1 when it is no user size.
int32_t user_size_index(DriverContext* ctx, uint16_t paperItem) {
    const int32_t code = OptValueAsI32(OptGetItemValue(ctx, paperItem, nullptr));
    if (!StgIsFreeSizePaperCode(code)) return -1;
    return static_cast<int32_t>(StgIndexFromPaperCode(code, ctx));
}

// Loads the selected user sizes into the working items, so that the file
// carries their definitions.
void load_selected_lists(DriverContext* ctx) {
    const int32_t source = user_size_index(ctx, ITEM_dmPaperSize);
    if (source >= 0) StgLoadSrcFreeSize(ctx, static_cast<uint32_t>(source));
    const int32_t output = user_size_index(ctx, ITEM_qdmOutPaperSize);
    if (output >= 0) StgLoadFreeSize(ctx, static_cast<uint32_t>(output));
    // The active stamp and the selected user quality list travel with it.
    const int32_t stamp = OptGetActiveWatermarkId(ctx);
    if (stamp >= 0) StgLoadStamp(ctx, static_cast<uint32_t>(stamp));
    const int32_t quality = OptGetSelectedUserMacroIndex(ctx);
    if (quality >= 0) StgImportQualityByIndex(ctx, quality);
    // The chapter list and the public fields as the file will carry them
    // (kind 2: as the full merge's final synchronisation, no driver id).
    OptPrepareChapterData(ctx);
    OptSyncDevmodeAndItems(nullptr, ctx, 2);
}

}  // namespace

BOOL StgWriteRestoreFile(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    if (!StgIsDrivePath(file)) {
        OptSetRestoreResult(ctx, RST_OK);
        return FALSE;
    }
    StgLockSettings(ctx);
    uint8_t* kept = nullptr;
    BOOL result = FALSE;
    if (is_settings_export(flags)) {
        kept = static_cast<uint8_t*>(GlobalAlloc(GPTR, VALUE_BLOCK_SIZE));
        if (kept == nullptr) goto done;
        std::memcpy(kept, ctx->values, VALUE_BLOCK_SIZE);
        load_selected_lists(ctx);
    }
    // The section and its authentication and lock lines are written into a
    // copy of the file that replaces it only when all of them were written:
    // a writer that dies or fails on the way leaves the old file whole.
    {
        WCHAR temp[MAX_PATH];
        if (!StgBeginFileRewrite(file, temp)) {
            OptSetRestoreResult(ctx, GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT);
        } else {
            result = StgTransferRestoreSection(printer, temp, flags | RST_EXPORT, ctx);
            if (result) result = StgTransferAuthAndLockItems(temp, flags | RST_EXPORT, ctx, kDeviceFirst, kDeviceLast);
            if (!StgEndFileRewrite(file, temp, result) && result) {
                OptSetRestoreResult(ctx, GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT);
                result = FALSE;
            }
        }
    }
    if (kept != nullptr) {
        std::memcpy(ctx->values, kept, VALUE_BLOCK_SIZE);
        GlobalFree(kept);
    }
done:
    StgUnlockSettings(ctx);
    return result;
}

BOOL StgExportRestoreFile(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    if (!StgIsDrivePath(file)) {
        OptSetRestoreResult(ctx, RST_OK);
        return FALSE;
    }
    SavedMediaTypes media{};
    if (custom_media_applies(ctx) && (flags == 0 || has_field(flags, RST_LANGUAGE_EXPORT)) &&
        OptGetItemValue(ctx, ITEM_qdmHidden2Func21, nullptr) == 0 && !StgSaveCustomMediaTypes(ctx, &media))
        return FALSE;
    BOOL result = FALSE;
    {
        SlotGuard slot(ctx);
        if (has_field(flags, RST_LANGUAGE_EXPORT)) {
            slot.point(StgGetLanguageSectionName(ctx));
            flags &= ~RST_LANGUAGE_EXPORT;
        } else if (is_bare(flags)) {
            slot.point(OptGetDriverName(ctx));
        }
        result = StgWriteRestoreFile(printer, file, flags, ctx);
    }
    StgRestoreCustomMediaTypes(ctx, &media);
    return result;
}

// ---------------------------------------------------------------- import

namespace {

// What a settings import keeps across the transfer.
struct KeptSettings {
    int64_t osKind;
    int64_t specials[kSpecialCount];
    bool plainImport;  // no flags but RST_IMPORT and RST_SILENT
};

void set_value(DriverContext* ctx, uint16_t id, int64_t value) { OptSetItemValue(ctx, id, value); }

int64_t get_value(DriverContext* ctx, uint16_t id) { return OptGetItemValue(ctx, id, nullptr); }

// The settings that follow from an imported set.
void derive_settings(DriverContext* ctx, const KeptSettings& kept) {
    for (uint16_t i = 0; i < kSpecialCount; ++i) set_value(ctx, static_cast<uint16_t>(kSpecialFirst + i), kept.specials[i]);

    const int32_t output = user_size_index(ctx, ITEM_qdmOutPaperSize);
    if (output >= 0) {
        StgSaveFreeSize(ctx, static_cast<uint32_t>(output));
        StgCacheFreeSize(ctx, static_cast<uint32_t>(output));
    }
    const int32_t source = user_size_index(ctx, ITEM_dmPaperSize);
    if (source >= 0) {
        StgCacheSrcFreeSize(ctx, static_cast<uint32_t>(source));
        StgSelectFreeSize(ctx, static_cast<uint32_t>(source));
        StgSaveFreeSize(ctx, static_cast<uint32_t>(source));
    }
    // An imported watermark must name a stamp of this printer: an id past
    // the list becomes the next free stamp, which the save then counts.
    int32_t stamp = OptGetActiveWatermarkId(ctx);
    if (stamp >= 0) {
        const int32_t stampCount = StgGetStampCount(ctx);
        if (stamp >= stampCount && stampCount >= 0) {
            stamp = stampCount;
            set_value(ctx, ITEM_qdmWmID, stamp);
        }
        StgSaveStamp(ctx, static_cast<uint32_t>(stamp));
    }

    const int64_t os = kept.osKind;
    uint32_t fields = OptValueAsU32(get_value(ctx, ITEM_dmFields));
    if (os == 0 || os == 1) {
        set_value(ctx, ITEM_dmICMMethod, 1);
        set_value(ctx, ITEM_dmICMIntent, 1);
        fields &= ~static_cast<uint32_t>(DM_ICMMETHOD | DM_ICMINTENT);
        set_value(ctx, ITEM_qdmColorMatching, 0);
        set_value(ctx, ITEM_qdmICMType, MdlGetFeatureDefault(ITEM_qdmICMType, ctx));
        set_value(ctx, ITEM_qdmICMIntent, MdlGetFeatureDefault(ITEM_qdmICMIntent, ctx));
    }
    if (os == 0 || os == 3) fields |= static_cast<uint32_t>(DM_MEDIATYPE);
    else fields &= ~static_cast<uint32_t>(DM_MEDIATYPE);
    set_value(ctx, ITEM_dmFields, fields);
    set_value(ctx, ITEM_qdmOSKind, os);
    const int32_t quality = OptGetSelectedUserMacroIndex(ctx);
    if (quality >= 0) StgExportQualityByIndex(ctx, quality);

    set_value(ctx, ITEM_qdmPresetNo, kNoPreset);
    const bool uiModeChange = get_value(ctx, ITEM_qdmUIModeChange) == 1;
    // The renderer, and a variant that says so, merge with qdmAdjustMode as
    // it stands.
    const StgRestoreVariant* v = g_variant;
    const bool adjustMode = CoreGetFlavour() != CoreFlavour::Renderer && (v == nullptr || !v->keepAdjustMode) &&
                            get_value(ctx, ITEM_qdmAdjustMode) == 1;
    if (uiModeChange) set_value(ctx, ITEM_qdmUIModeChange, 0);
    if (adjustMode) set_value(ctx, ITEM_qdmAdjustMode, 0);
    StgApplyLocaleDefaults(ctx);
    if (v != nullptr && v->pfnBeforeMerge != nullptr && kept.plainImport) v->pfnBeforeMerge(ctx);
    if (v != nullptr && v->pfnMerge != nullptr)
        v->pfnMerge(ctx, nullptr, MERGE_FLAGS_RESTORE_IMPORT);
    else
        OptMergeIncomingDevmode(ctx, nullptr, 0, MERGE_FLAGS_RESTORE_IMPORT);
    if (adjustMode) set_value(ctx, ITEM_qdmAdjustMode, 1);
    OptRaiseExtEvent11(ctx);
    if (uiModeChange) set_value(ctx, ITEM_qdmUIModeChange, 1);
}

// The values a preset file brought, checked as a program's device mode is
// before anything hands them on: the public fields by their types, ranges
// and the public merge's tests (a refused one takes the merge's repair), the
// private items against the model, legal values kept. Rules are judged by
// the next merge, as for a stored device mode: a choice they exclude stays.
void check_imported_values(DriverContext* ctx) {
    ContextWorkArea* work = ctx->work;
    const uint32_t saved = work->mergeFlags;
    work->mergeFlags = MERGE_FLAG_KEEP_EXCLUDED;
    OptCheckPublicFields(0, ctx);
    OptRepairStoredPublicFields(ctx);
    OptValidateDevmodeItems(reinterpret_cast<DEVMODEW*>(ctx->values), ctx, ITEM_VALIDATE_KEEP_LEGAL);
    work->mergeFlags = saved;
}

}  // namespace

BOOL StgImportRestoreFile(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    if (!StgIsDrivePath(file)) {
        OptSetRestoreResult(ctx, RST_OK);
        return FALSE;
    }
    flags &= ~RST_EXPORT;
    const bool settingsImport = is_settings_import(flags);
    StgLockSettings(ctx);
    BOOL result = FALSE;
    uint32_t error = RST_OK;
    KeptSettings kept{};
    {
        SlotGuard slot(ctx);
        if (settingsImport || has_field(flags, RST_PROBE)) {
            const WCHAR* driver = OptGetDriverName(ctx);
            WCHAR probe[8] = {};
            if (driver != nullptr && driver[0] != 0) {
                StgIniReadString(driver, RST_KEY_VERSION, TEXT("*"), probe, std::size(probe), file);
                if (lstrcmpW(probe, TEXT("*")) != 0) slot.point(driver);
            }
        }
        if (settingsImport) {
            kept.plainImport = (flags & ~(RST_IMPORT | RST_SILENT)) == 0;
            kept.osKind = get_value(ctx, ITEM_qdmOSKind);
            for (uint16_t i = 0; i < kSpecialCount; ++i)
                kept.specials[i] = get_value(ctx, static_cast<uint16_t>(kSpecialFirst + i));
        }
        result = StgTransferRestoreSection(printer, file, flags | RST_IMPORT, ctx);
        error = OptGetRestoreResult(ctx);
        if (error != RST_LOCK_MISMATCH) {
            const BOOL auth = StgTransferAuthAndLockItems(file, flags | RST_IMPORT, ctx, kDeviceFirst, kDeviceLast);
            if (result && !auth) result = FALSE;
        }
    }
    // A quality file of another major version is rebuilt from the default
    // quality file of the common settings directory, and counts as read.
    if (error == RST_VERSION_MISMATCH && has_field(flags, RST_CLASS_QUALITY)) {
        WCHAR source[MAX_PATH] = {};
        if (StgMakeCommonRsqFileName(source, file, MAX_PATH, ctx))
            StgRewriteRestoreFile(file, source, RST_CLASS_QUALITY, ctx);
        result = TRUE;
    }
    if (has_field(flags, RST_CLASS_PRESET) && error == RST_OK) check_imported_values(ctx);
    // The slot is the printer's again before the dependent settings are
    // derived: they write the printer's own sections.
    if (settingsImport && error != RST_LOCK_MISMATCH) derive_settings(ctx, kept);
    OptSetRestoreResult(ctx, error);
    StgUnlockSettings(ctx);
    return result;
}

void StgSetRestoreVariant(const StgRestoreVariant* variant) {
    g_variant = variant;
    StgSetSettingsReleaseHook(variant != nullptr ? show_pending_warnings : nullptr);
}

const StgRestoreVariant* StgGetRestoreVariant() { return g_variant; }

// ---------------------------------------------------------------- named sections

BOOL StgTransferNamedSection(DriverContext* ctx, const WCHAR* file, const WCHAR* section, DWORD flags, BOOL import) {
    if (ctx == nullptr || ctx->work == nullptr || section == nullptr || section[0] == 0) return FALSE;
    if (lstrlenW(section) >= static_cast<int>(MAX_PATH)) return FALSE;
    ContextWorkArea* work = ctx->work;
    WCHAR printerName[MAX_PATH];
    lstrcpynW(printerName, OptGetPrinterName(ctx), MAX_PATH);

    lstrcpynW(work->savedPrinterName, printerName, MAX_PATH);
    lstrcpynW(work->printerName, section, MAX_PATH);
    const BOOL ok = import ? StgImportRestoreFile(ctx->printer, file, flags, ctx)
                           : StgExportRestoreFile(ctx->printer, file, flags, ctx);
    lstrcpynW(work->printerName, printerName, MAX_PATH);
    lstrcpynW(work->savedPrinterName, printerName, MAX_PATH);
    return ok;
}
