// Per-printer settings outside the item store: the user information file's
// function switches, the settings lock's lock defaults and locked values, the
// custom media table in printer data, and the user code of the user-code INI.
//
// Reads the model INI and the user information file it names; reads and
// writes the printer data "LockDefaultData", "CustomMediaDataNum" and
// "CustomMediaData"; reads the seven "Lock*Data" values; reads and writes
// USER_CODE_INI_NAME in the common settings directory (the printer sections,
// "UserCodeString" sealed for the machine) and in the user's own settings
// folder ("MRUUserCode", sealed for the user). The user-code routines hold
// the settings mutex for their read-then-write; the other routines run under
// their callers' hold.

#include "settings/stg_user_data.h"

#include <cstring>
#include <iterator>

#include "option/opt_const_tables.h"
#include "option/opt_devmode.h"
#include "option/opt_modules.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_secrets.h"
#include "wcrt.h"
#include "windows.h"

namespace {

bool usable(const DriverContext* ctx) { return ctx != nullptr && ctx->work != nullptr && ctx->values != nullptr; }

// ---------------------------------------------------------------- user information file

// Characters of the file name read from the model INI, of the section name
// and of a Windows user name (UNLEN + 1).
constexpr DWORD kPathCch = MAX_PATH;
constexpr DWORD kSectionNameCch = 16;
constexpr DWORD kUserNameCch = 257;

// The section kinds of "SectionName", matched without case.
enum class SwitchSection { User, Driver, Printer };
struct SectionKindName {
    const WCHAR* name;
    SwitchSection kind;
};
const SectionKindName kSectionKinds[] = {
    {TEXT("User"), SwitchSection::User},        // the calling Windows user's name
    {TEXT("Driver"), SwitchSection::Driver},    // the context's driver name
    {TEXT("Printer"), SwitchSection::Printer},  // the context's printer name
};

// Where the switches are read: the file and the section within it.
struct SwitchSource {
    WCHAR file[kPathCch];
    WCHAR section[kUserNameCch > MAX_PATH ? kUserNameCch : MAX_PATH];
};

// Finds the user information file and its switch section; false when any
// step fails.
bool find_switch_source(DriverContext* ctx, SwitchSource* src) {
    const WCHAR* modelIni = OptGetModelIniPath(ctx);
    if (!StgHasDriveLetter(modelIni)) return false;
    StgIniReadString(OptGetPrinterName(ctx), TEXT("UserInfomationFile"), TEXT(""), src->file, kPathCch, modelIni);
    if (src->file[0] == 0 || !StgExpandSystemPathMacros(src->file, kPathCch, ctx)) return false;
    WCHAR sectionName[kSectionNameCch] = {};
    StgIniReadString(TEXT("Common"), TEXT("SectionName"), TEXT(""), sectionName, kSectionNameCch, src->file);
    const SectionKindName* picked = nullptr;
    for (const SectionKindName& k : kSectionKinds)
        if (lstrcmpiW(sectionName, k.name) == 0) picked = &k;
    if (picked == nullptr) return false;
    const WCHAR* name = nullptr;
    switch (picked->kind) {
        case SwitchSection::User: {
            DWORD cch = kUserNameCch;
            if (!GetUserNameW(src->section, &cch) || src->section[0] == 0) return false;
            return true;
        }
        case SwitchSection::Driver:
            name = OptGetDriverName(ctx);
            break;
        case SwitchSection::Printer:
            name = OptGetPrinterName(ctx);
            break;
    }
    if (name == nullptr || name[0] == 0) return false;
    lstrcpynW(src->section, name, static_cast<int>(std::size(src->section)));
    return true;
}

// ---------------------------------------------------------------- lock data

// One step of the lock walk: when its lock is set, optionally switch a
// function on, then take up to two values into their items.
struct LockedValue {
    const WCHAR* value;  // printer-data value name
    uint16_t item;       // first item it goes to
    uint16_t item2;      // a second item it also goes to, or 0
};
struct LockStep {
    BOOL (*isLocked)(const DriverContext*);
    uint16_t switchOn;  // item set to 1 first, or 0
    LockedValue values[2];
};
// In walk order; a step stops at its first value that cannot be read.
const LockStep kLockSteps[] = {
    {OptIsTrayLocked, 0, {{TEXT("LockTrayData"), ITEM_dmDefaultSource, 0}, {}}},
    {OptIsMediaTypeLocked, 0, {{TEXT("LockMediaData"), ITEM_qdmMediaType, 0}, {}}},
    {OptIsPrintTypeLocked, 0, {{TEXT("LockPrnMethodData"), ITEM_qdmPrnMethod, ITEM_qdmLockPrnMethod}, {}}},
    {OptIsColorLocked, 0, {{TEXT("LockColorData"), ITEM_dmColor, 0}, {}}},
    {OptIsNupKindLocked, ITEM_qdmFuncSelectNup,
     {{TEXT("LockNUPPOSTKindData"), ITEM_qdmNUPPOSTKind, 0}, {TEXT("LockNUPTypeData"), ITEM_qdmNUPType, 0}}},
    {OptIsDuplexLocked, ITEM_qdmFuncSelectDuplex, {{TEXT("LockDuplexTypeData"), ITEM_qdmDuplexType, 0}, {}}},
};

// ---------------------------------------------------------------- custom media

// Rows of the custom media table (it ends with a zero row).
uint32_t custom_media_rows() {
    uint32_t n = 0;
    for (const CustomMediaEntry* row = OptGetCustomMediaTable(); row != nullptr && row->media != 0; ++row) ++n;
    return n;
}

uint32_t custom_media_max(const DriverContext* ctx) {
    return OptValueAsU32(OptGetItemValue(ctx, ITEM_wdmCustomMediaMaxNum, nullptr)) & 0xFFFF;
}

// Bytes of an 8-bit text of `len` bytes that fit in `room` bytes without
// splitting a double-byte character.
size_t ansi_fit(const uint8_t* text, size_t len, size_t room) {
    size_t used = 0;
    while (used < len) {
        const size_t step = IsDBCSLeadByte(text[used]) && used + 1 < len ? 2 : 1;
        if (used + step > room) break;
        used += step;
    }
    return used;
}

// Record n of the buffer from slot `row`.
void put_record(const DriverContext* ctx, const CustomMediaEntry& row, uint8_t* record) {
    const uint32_t quot = OptValueAsU32(OptGetItemValue(ctx, row.quotItem, nullptr));
    const uint32_t charset = OptValueAsU32(OptGetItemValue(ctx, row.charsetItem, nullptr));
    std::memcpy(record + CUSTOM_MEDIA_QUOT_AT, &quot, 4);
    std::memcpy(record + CUSTOM_MEDIA_CHARSET_AT, &charset, 4);
    ItemRecord* nameItem = OptFindItem(ctx, row.nameItem);
    const uint8_t* name = OptGetItemAddress(ctx, nameItem);
    if (name == nullptr) return;
    const size_t width = ItemTypeWidth(nameItem->type);
    size_t len = 0;
    while (len < width && len < CUSTOM_MEDIA_NAME_SIZE - 1 && name[len] != 0) ++len;
    std::memcpy(record + CUSTOM_MEDIA_NAME_AT, name, len);
}

// Slot `row` from its record.
void take_record(DriverContext* ctx, const CustomMediaEntry& row, const uint8_t* record) {
    uint32_t quot = 0;
    uint32_t charset = 0;
    std::memcpy(&quot, record + CUSTOM_MEDIA_QUOT_AT, 4);
    std::memcpy(&charset, record + CUSTOM_MEDIA_CHARSET_AT, 4);
    OptSetItemUiValueById(ctx, row.quotItem, quot);
    OptSetItemUiValueById(ctx, row.charsetItem, charset);
    ItemRecord* nameItem = OptFindItem(ctx, row.nameItem);
    if (nameItem == nullptr || OptGetItemAddress(ctx, nameItem) == nullptr) return;
    const size_t width = ItemTypeWidth(nameItem->type);
    if (width == 0) return;
    const uint8_t* name = record + CUSTOM_MEDIA_NAME_AT;
    size_t len = 0;
    while (len < CUSTOM_MEDIA_NAME_SIZE && name[len] != 0) ++len;
    uint8_t text[CUSTOM_MEDIA_NAME_SIZE + 1] = {};
    if (width > sizeof text) return;
    std::memcpy(text, name, ansi_fit(name, len, width - 1));
    OptWriteItem(ctx, nameItem, OptBytesAsValue(text));
}

// The stored count when it can be used: 1..max and within the table's rows.
bool read_custom_media_count(HANDLE printer, uint32_t max, uint32_t rows, uint32_t* out) {
    uint16_t count = 0;
    if (!StgReadPrinterDataExact(printer, &count, sizeof count, REG_BINARY, TEXT("CustomMediaDataNum"))) return false;
    if (count == 0 || count > max || count > rows) return false;
    *out = count;
    return true;
}

// ---------------------------------------------------------------- user code

constexpr DWORD kUserCodeCch = 261;  // 260 characters and the terminator
constexpr DWORD kNumberCch = 32;
// The per-user settings folder's leaf.
constexpr WCHAR kUserLeaf[] = TEXT("\\_quma");

// The user's own user-code INI: USER_CODE_INI_NAME in the per-user settings
// folder (the profile folder and "_quma"; never the shared folder that stands
// in when the profile cannot be had). false when there is no profile.
bool mru_file(DriverContext* ctx, WCHAR* path) {
    WCHAR dir[MAX_PATH] = {};
    if (!StgGetUserProfileDirEx(dir, MAX_PATH, ctx->printer, TRUE)) return false;
    if (lstrlenW(dir) + lstrlenW(kUserLeaf) + 1 + lstrlenW(USER_CODE_INI_NAME) >= static_cast<int>(MAX_PATH))
        return false;
    lstrcpyW(path, dir);
    lstrcatW(path, kUserLeaf);
    lstrcatW(path, TEXT("\\"));
    lstrcatW(path, USER_CODE_INI_NAME);
    return StgUnlinkSettingsFile(path) != FALSE;
}

// Whether "MRUUserCode" is in the file at all (an empty value counts).
bool mru_key_present(const WCHAR* file) {
    WCHAR probe[4] = {};
    StgIniReadString(USER_CODE_MRU_SECTION, USER_CODE_MRU_KEY, TEXT("\x01"), probe, 4, file);
    return lstrcmpW(probe, TEXT("\x01")) != 0;
}

bool mru_present(DriverContext* ctx) {
    WCHAR file[MAX_PATH] = {};
    return mru_file(ctx, file) && StgFileExists(file) && mru_key_present(file);
}

// Writes the code sealed for the user, making the user's folder first.
bool write_mru(const WCHAR* file, const WCHAR* text) {
    WCHAR dir[MAX_PATH] = {};
    lstrcpynW(dir, file, MAX_PATH);
    WCHAR* leaf = const_cast<WCHAR*>(StgFindLeafName(dir));
    if (leaf > dir) leaf[-1] = 0;
    CreateDirectoryW(dir, nullptr);
    return StgWriteSecretIni(USER_CODE_MRU_SECTION, USER_CODE_MRU_KEY, text, STG_SECRET_USER, file) != 0;
}

// An older install kept the most recent code in clear in the common file,
// shared by every user. The first user whose code is asked for keeps it,
// sealed for that user alone (unless the user has one already), and the
// shared copy goes. userFile: the user's own user-code INI.
void settle_shared_mru(DriverContext* ctx, const WCHAR* userFile) {
    WCHAR common[MAX_PATH] = {};
    StgBuildUserCodeIniPath(common, ctx);
    if (!StgHasDriveLetter(common) || !StgFileExists(common) || !mru_key_present(common)) return;
    bool kept = StgFileExists(userFile) && mru_key_present(userFile);
    if (!kept) {
        WCHAR text[kUserCodeCch] = {};
        StgIniReadString(USER_CODE_MRU_SECTION, USER_CODE_MRU_KEY, TEXT(""), text, kUserCodeCch, common);
        kept = write_mru(userFile, text);
        SecureZeroMemory(text, sizeof text);
    }
    if (kept) StgIniWriteString(USER_CODE_MRU_SECTION, nullptr, nullptr, common);
}

}  // namespace

BOOL StgLoadUserInformation(DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    SwitchSource src{};
    bool looked = false;
    bool found = false;
    for (uint32_t n = 1; n <= USER_INFO_SWITCH_COUNT; ++n) {
        const uint16_t item = static_cast<uint16_t>(ITEM_wdmSpecial1 + n - 1);
        if (!OptTestFeatureBit(n - 1) || (looked && !found)) {
            OptSetItemValue(ctx, item, 0);
            continue;
        }
        if (!looked) {
            looked = true;
            found = find_switch_source(ctx, &src);
            if (!found) {
                OptSetItemValue(ctx, item, 0);
                continue;
            }
        }
        WCHAR key[16] = {};
        wsprintfW(key, TEXT("Function%d"), static_cast<int>(n));
        OptSetItemValue(ctx, item, StgIniReadInt(src.section, key, 0, src.file));
    }
    return found ? TRUE : FALSE;
}

BOOL StgReadLockDefaultData(HANDLE printer, DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->lockDefaults == nullptr) return FALSE;
    // Read beside the copy: a value that is absent or of another layout
    // leaves the lock defaults as they were.
    void* block = GlobalAlloc(GPTR, VALUE_BLOCK_SIZE);
    if (block == nullptr) return FALSE;
    const BOOL read = StgReadPrinterDataExact(printer, block, VALUE_BLOCK_SIZE, REG_BINARY, TEXT("LockDefaultData"));
    if (read) {
        // The lock defaults carry no secret: a block stored with one (an
        // older install) loses it here and is written back without it.
        if (StgClearSecretItems(ctx, static_cast<uint8_t*>(block)))
            StgWritePrinterDataBinary(printer, block, VALUE_BLOCK_SIZE, TEXT("LockDefaultData"));
        std::memcpy(ctx->work->lockDefaults, block, VALUE_BLOCK_SIZE);
    }
    SecureZeroMemory(block, VALUE_BLOCK_SIZE);
    GlobalFree(block);
    return read;
}

BOOL StgWriteLockDefaultData(HANDLE printer, DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->lockDefaults == nullptr) return FALSE;
    // Written without the secret items the copy may hold.
    void* block = GlobalAlloc(GPTR, VALUE_BLOCK_SIZE);
    if (block == nullptr) return FALSE;
    std::memcpy(block, ctx->work->lockDefaults, VALUE_BLOCK_SIZE);
    StgClearSecretItems(ctx, static_cast<uint8_t*>(block));
    const BOOL written = StgWritePrinterDataBinary(printer, block, VALUE_BLOCK_SIZE, TEXT("LockDefaultData"));
    SecureZeroMemory(block, VALUE_BLOCK_SIZE);
    GlobalFree(block);
    return written;
}

BOOL StgLoadLockData(HANDLE printer, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    for (const LockStep& step : kLockSteps) {
        if (!step.isLocked(ctx)) continue;
        if (step.switchOn != 0) OptSetItemValue(ctx, step.switchOn, 1);
        for (const LockedValue& v : step.values) {
            if (v.value == nullptr) continue;
            DWORD value = 0;
            if (!StgReadPrinterDword(printer, v.value, &value)) return FALSE;
            OptSetItemValue(ctx, v.item, value);
            if (v.item2 != 0) OptSetItemValue(ctx, v.item2, value);
        }
    }
    if (OptIsResolutionLocked(ctx))
        OptSetItemValue(ctx, ITEM_qdmDstResolutionBoth,
                        OptGetItemValue(ctx, ITEM_qdmLockDstResolutionBoth, nullptr));
    OptOfferModuleAction(ctx, OPT_ACTION_CAPTURE_LOCK_INFO);
    return TRUE;
}

void StgResetCustomMedia(DriverContext* ctx) {
    if (!usable(ctx)) return;
    OptSetItemValue(ctx, ITEM_wdmCustomMediaDataNum, custom_media_max(ctx));
    for (const CustomMediaEntry* row = OptGetCustomMediaTable(); row != nullptr && row->media != 0; ++row) {
        OptSetItemUiValueById(ctx, row->quotItem, 1);
        OptSetItemText(ctx, OptFindItem(ctx, row->nameItem), TEXT(""));
        OptSetItemUiValueById(ctx, row->charsetItem, 0);
    }
}

BOOL StgSaveCustomMedia(HANDLE printer, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    const uint32_t max = custom_media_max(ctx);
    if (max == 0) return TRUE;  // a printer without custom media slots stores no table
    const DWORD bytes = max * CUSTOM_MEDIA_RECORD_SIZE;
    auto* buffer = static_cast<uint8_t*>(GlobalAlloc(GPTR, bytes));
    if (buffer == nullptr) return FALSE;
    uint32_t n = 0;
    for (const CustomMediaEntry* row = OptGetCustomMediaTable(); row != nullptr && row->media != 0 && n < max;
         ++row, ++n)
        put_record(ctx, *row, buffer + static_cast<size_t>(n) * CUSTOM_MEDIA_RECORD_SIZE);
    const uint16_t count = static_cast<uint16_t>(OptGetItemValue(ctx, ITEM_wdmCustomMediaDataNum, nullptr));
    const BOOL numWritten = StgWritePrinterDataBinary(printer, &count, sizeof count, TEXT("CustomMediaDataNum"));
    const BOOL dataWritten = StgWritePrinterDataBinary(printer, buffer, bytes, TEXT("CustomMediaData"));
    GlobalFree(buffer);
    return numWritten && dataWritten ? TRUE : FALSE;
}

BOOL StgLoadCustomMedia(HANDLE printer, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    StgResetCustomMedia(ctx);
    const uint32_t max = custom_media_max(ctx);
    const uint32_t rows = custom_media_rows();
    uint32_t count = 0;
    if (!read_custom_media_count(printer, max, rows, &count)) return FALSE;
    const DWORD bytes = max * CUSTOM_MEDIA_RECORD_SIZE;
    auto* buffer = static_cast<uint8_t*>(GlobalAlloc(GPTR, bytes));
    if (buffer == nullptr) return FALSE;
    DWORD size = 0;
    DWORD type = 0;
    const bool read = StgReadPrinterData(printer, buffer, bytes, TEXT("CustomMediaData"), &size, &type) &&
                      type == REG_BINARY && size >= count * CUSTOM_MEDIA_RECORD_SIZE;
    if (read) {
        OptSetItemValue(ctx, ITEM_wdmCustomMediaDataNum, count);
        const CustomMediaEntry* table = OptGetCustomMediaTable();
        for (uint32_t n = 0; n < count; ++n)
            take_record(ctx, table[n], buffer + static_cast<size_t>(n) * CUSTOM_MEDIA_RECORD_SIZE);
    }
    GlobalFree(buffer);
    return read ? TRUE : FALSE;
}

WCHAR* StgBuildUserCodeIniPath(WCHAR* dst, DriverContext* ctx) {
    StgBuildCommonSettingsPath(dst, MAX_PATH, USER_CODE_INI_NAME, ctx);
    if (dst[0] != 0 && !StgUnlinkSettingsFile(dst)) dst[0] = 0;
    return dst;
}

BOOL StgLoadUserCodeIni(DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    WCHAR file[MAX_PATH] = {};
    StgBuildUserCodeIniPath(file, ctx);
    if (!StgHasDriveLetter(file)) return FALSE;
    const WCHAR* section = OptGetPrinterName(ctx);
    WCHAR text[kUserCodeCch] = {};
    uint32_t useCode = 0;
    StgLockSettings(ctx);
    if (StgFileExists(file)) {
        WCHAR userFile[MAX_PATH] = {};
        if (mru_file(ctx, userFile)) settle_shared_mru(ctx, userFile);
        WCHAR number[kNumberCch] = {};
        StgIniReadString(section, TEXT("UserCode"), TEXT(""), number, kNumberCch, file);
        if (number[0] != 0) {
            useCode = StgIniReadInt(section, TEXT("UserCode"), 0, file);
            StgReadSecretIni(section, TEXT("UserCodeString"), text, kUserCodeCch, STG_SECRET_MACHINE, file);
        } else {
            // The user's own most recent code fills this context only: the
            // printer's section, which every user reads, gets no user's code.
            StgReadMruUserCode(ctx, text, kUserCodeCch);
            StgIniWriteString(section, TEXT("UserCode"), TEXT("0"), file);
            StgIniWriteString(section, TEXT("UserCodeString"), TEXT(""), file);
        }
    } else {
        StgIniWriteString(section, TEXT("UserCode"), TEXT("0"), file);
        StgIniWriteString(section, TEXT("UserCodeString"), TEXT(""), file);
        if (!mru_present(ctx)) StgWriteMruUserCode(ctx, TEXT(""));
    }
    const uint32_t fixed = StgIniReadInt(section, TEXT("UserCodeFIX"), 0, file);
    StgUnlockSettings(ctx);
    OptSetItemValue(ctx, ITEM_qdmLogCodeUse, useCode);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmLogCode), text);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmDllLogCode), text);
    OptSetItemValue(ctx, ITEM_qdmUserCodeFIX, fixed);
    SecureZeroMemory(text, sizeof text);
    return TRUE;
}

BOOL StgReadMruUserCode(DriverContext* ctx, WCHAR* text, DWORD cch) {
    if (text == nullptr || cch == 0) return FALSE;
    text[0] = 0;
    WCHAR file[MAX_PATH] = {};
    if (!usable(ctx) || !mru_file(ctx, file)) return FALSE;
    StgLockSettings(ctx);
    settle_shared_mru(ctx, file);
    const BOOL found = StgReadSecretIni(USER_CODE_MRU_SECTION, USER_CODE_MRU_KEY, text, cch, STG_SECRET_USER, file);
    StgUnlockSettings(ctx);
    return found;
}

BOOL StgWriteMruUserCode(DriverContext* ctx, const WCHAR* text) {
    WCHAR file[MAX_PATH] = {};
    if (!usable(ctx) || text == nullptr || !mru_file(ctx, file)) return FALSE;
    StgLockSettings(ctx);
    const BOOL written = write_mru(file, text);
    StgUnlockSettings(ctx);
    return written;
}

namespace {

constexpr WCHAR kLockedUserKey[] = TEXT("LockedJobUserID");
constexpr WCHAR kLockedPasswordKey[] = TEXT("LockedJobPassword");
constexpr WCHAR kStoredJobKey[] = TEXT("StoredJobName");
constexpr WCHAR kStoredPasswordKey[] = TEXT("StoredJobPassword");

// A password kept sealed for the user under passwordKey, with the tag it
// belongs to in clear under tagKey; an empty password removes both.
BOOL write_kept_password(DriverContext* ctx, const WCHAR* tagKey, const WCHAR* passwordKey, const WCHAR* tag,
                         const WCHAR* password) {
    WCHAR file[MAX_PATH] = {};
    const WCHAR* section = usable(ctx) ? OptGetPrinterName(ctx) : nullptr;
    if (section == nullptr || tag == nullptr || password == nullptr || !mru_file(ctx, file)) return FALSE;
    StgLockSettings(ctx);
    BOOL written = FALSE;
    if (password[0] == 0) {
        written = !StgFileExists(file) ||
                  (StgIniWriteString(section, passwordKey, nullptr, file) &&
                   StgIniWriteString(section, tagKey, nullptr, file));
    } else {
        WCHAR dir[MAX_PATH] = {};
        lstrcpynW(dir, file, MAX_PATH);
        WCHAR* leaf = const_cast<WCHAR*>(StgFindLeafName(dir));
        if (leaf > dir) leaf[-1] = 0;
        CreateDirectoryW(dir, nullptr);
        written = StgWriteSecretIni(section, passwordKey, password, STG_SECRET_USER, file) &&
                  StgIniWriteString(section, tagKey, tag, file);
    }
    StgUnlockSettings(ctx);
    return written;
}

BOOL read_kept_password(DriverContext* ctx, const WCHAR* tagKey, const WCHAR* passwordKey, const WCHAR* tag,
                        WCHAR* password, DWORD cch) {
    if (password == nullptr || cch == 0) return FALSE;
    password[0] = 0;
    WCHAR file[MAX_PATH] = {};
    const WCHAR* section = usable(ctx) ? OptGetPrinterName(ctx) : nullptr;
    if (section == nullptr || tag == nullptr || tag[0] == 0 || !mru_file(ctx, file) || !StgFileExists(file))
        return FALSE;
    StgLockSettings(ctx);
    WCHAR owner[MAX_PATH] = {};
    StgIniReadString(section, tagKey, TEXT(""), owner, MAX_PATH, file);
    const BOOL found =
        lstrcmpW(owner, tag) == 0 && StgReadSecretIni(section, passwordKey, password, cch, STG_SECRET_USER, file);
    StgUnlockSettings(ctx);
    return found;
}

}  // namespace

BOOL StgWriteLockedJobPassword(DriverContext* ctx, const WCHAR* userId, const WCHAR* password) {
    return write_kept_password(ctx, kLockedUserKey, kLockedPasswordKey, userId, password);
}

BOOL StgReadLockedJobPassword(DriverContext* ctx, const WCHAR* userId, WCHAR* password, DWORD cch) {
    return read_kept_password(ctx, kLockedUserKey, kLockedPasswordKey, userId, password, cch);
}

BOOL StgWriteStoredJobPassword(DriverContext* ctx, const WCHAR* job, const WCHAR* password) {
    return write_kept_password(ctx, kStoredJobKey, kStoredPasswordKey, job, password);
}

BOOL StgReadStoredJobPassword(DriverContext* ctx, const WCHAR* job, WCHAR* password, DWORD cch) {
    return read_kept_password(ctx, kStoredJobKey, kStoredPasswordKey, job, password, cch);
}

namespace {

// Characters of an 8-bit text item of up to 17 bytes, with room to spare.
constexpr DWORD kJobTextCch = 32;
constexpr int64_t kMethodLocked = 1;
// The job types that store the job at the printer under a password.
constexpr int64_t kStoredMethods[] = {3, 9, 10};

bool job_text(DriverContext* ctx, uint16_t id, WCHAR (&text)[kJobTextCch]) {
    text[0] = 0;
    const ItemRecord* item = OptFindItem(ctx, id);
    return item != nullptr && ItemTypeWidth(item->type) < kJobTextCch && OptGetItemText(ctx, item, text) != nullptr;
}

bool stores_job(int64_t method) {
    for (int64_t m : kStoredMethods)
        if (m == method) return true;
    return false;
}

}  // namespace

BOOL StgStoredJobTag(DriverContext* ctx, WCHAR (&tag)[STG_STORED_JOB_TAG_CCH]) {
    tag[0] = 0;
    if (!usable(ctx)) return FALSE;
    const int64_t method = OptGetItemValue(ctx, ITEM_qdmPrnMethod, nullptr);
    WCHAR name[kJobTextCch];
    if (!stores_job(method) || !job_text(ctx, ITEM_qdmDocumentName, name) || name[0] == 0) return FALSE;
    wsprintfW(tag, TEXT("%d:%s"), static_cast<int>(method), name);
    return TRUE;
}

BOOL StgRestoreJobPasswords(DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    const int64_t method = OptGetItemValue(ctx, ITEM_qdmPrnMethod, nullptr);
    WCHAR tag[STG_STORED_JOB_TAG_CCH];
    WCHAR password[kJobTextCch];
    uint16_t id = 0;
    if (method == kMethodLocked) {
        id = ITEM_qdmJOBPassword;
        if (!job_text(ctx, ITEM_qdmUserID, password)) return FALSE;
        lstrcpynW(tag, password, static_cast<int>(std::size(tag)));
    } else if (StgStoredJobTag(ctx, tag)) {
        id = ITEM_qdmStoredPassword;
    } else {
        return FALSE;
    }
    if (tag[0] == 0 || !job_text(ctx, id, password) || password[0] != 0) return FALSE;
    ItemRecord* item = OptFindItem(ctx, id);
    const BOOL found = item != nullptr && (id == ITEM_qdmJOBPassword
                                               ? StgReadLockedJobPassword(ctx, tag, password, kJobTextCch)
                                               : StgReadStoredJobPassword(ctx, tag, password, kJobTextCch));
    if (found) OptSetItemText(ctx, item, password);
    SecureZeroMemory(password, sizeof password);
    return found;
}

BOOL StgLoadUserCodeIfEnabled(DriverContext* ctx) {
    (void)ctx;
    return TRUE;
}
