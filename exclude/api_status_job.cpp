// The statuses of the job type (10), the user id (26), the printer-data
// sub-commands (50), the authentication user and password (59) and the
// authentication mode with its network key (60): their set, confirm and
// query handlers and the status rows they fill.
//
// Besides option items these handlers write outside the device mode: the
// job-control module's fields (ApiWriteJobFields, one field bit per call),
// the settings INI (the job type, the overlay path, the shared printer data;
// StgWriteItem), the stored API stamp (sub-command 247) and the printer's
// data (the user code "PWUserCode" in the module's plain REG_SZ form, and the
// two authentication switches under the names the interface library and the
// renderer read). Passwords, user codes and the network key reach no INI or
// restore file: they go to items the item store keeps sealed or never stores,
// and to the job-control module in the form it takes. Texts of the caller's
// record are read only within their fields (a field without NUL refuses the
// set); every text bound for an item is checked against the item's width.
// The status core (api_status_core.cpp) holds the printer open, has preset
// error 7 and rolls back the device mode and section 3 of a refused set, but
// not the printer data, files and job-control fields a handler has written.
// The query handlers answer the record's size for a null record; statuses
// 59 and 60 are answered by the authentication-mode queries of
// api_status_gets.cpp.

#include <cstring>
#include <iterator>

#include "api.h"
#include "api_item_access.h"
#include "api_records.h"
#include "model/mdl_build.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_item_types.h"
#include "option/opt_model_tables.h"
#include "option/opt_public_devmode.h"
#include "option/opt_undo.h"
#include "settings/settings.h"
#include "settings/stg_job_control.h"
#include "settings/stg_user_lists.h"

namespace {

using api_item::get;
using api_item::is_on;
using api_item::ok;
using api_item::put;
using api_item::refuse;

// ---------------------------------------------------------------- item access

uint32_t u32(const void* rec, ApiRecField f) { return ApiRecGetU32(rec, f); }

// Field bits of the job-control module (ApiReadJobFields / ApiWriteJobFields).
constexpr uint32_t kFieldUserCode = 0x1;         // qdmUserCode
constexpr uint32_t kFieldOwner = 0x2;            // qdmOwnerName
constexpr uint32_t kFieldJobPassword = 0x4;      // qdmJOBPassword
constexpr uint32_t kFieldUserId = 0x8;           // qdmUserID
constexpr uint32_t kFieldDocument = 0x10;        // qdmDocumentName
constexpr uint32_t kFieldStoredPassword = 0x80;  // qdmStoredPassword
constexpr uint32_t kFieldAuthUser = 0x800;       // wdmAuthenticationUserName
constexpr uint32_t kFieldAuthPassword = 0x1000;  // wdmAuthenticationPassword
constexpr uint32_t kFieldNetworkKey = 0x2000;    // wdmAuthenticationNetworkKey

// The ANSI bytes of a text item and their length (at most width - 1; the
// store keeps a terminator inside the width). Null for a missing item or a
// kind that is not 8-bit text.
const char* item_bytes(DriverContext* ctx, uint16_t itemId, size_t* length) {
    *length = 0;
    const ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr || !ItemKindIsAnsiText(ItemTypeKind(item->type))) return nullptr;
    const uint32_t width = ItemTypeWidth(item->type);
    const char* p = reinterpret_cast<const char*>(OptGetItemAddress(ctx, item));
    if (p == nullptr || width == 0) return nullptr;
    while (*length + 1 < width && p[*length] != 0) ++*length;
    return p;
}
size_t item_length(DriverContext* ctx, uint16_t itemId) {
    size_t n = 0;
    item_bytes(ctx, itemId, &n);
    return n;
}
// The largest text an 8-bit text item holds, in bytes (its width less the terminator).
uint32_t item_capacity(DriverContext* ctx, uint16_t itemId) {
    const ItemRecord* item = OptFindItem(ctx, itemId);
    const uint32_t width = item != nullptr ? ItemTypeWidth(item->type) : 0;
    return width > 0 ? width - 1 : 0;
}

// A record text: the field's bytes when a NUL lies inside the field, else
// null (such a text is never read).
const char* rec_text(const void* rec, ApiRecField f) {
    if (ApiRecTextLength(rec, f) < 0) return nullptr;
    return reinterpret_cast<const char*>(static_cast<const uint8_t*>(rec) + f.offset);
}

// The item := an 8-bit text of the caller. The text was checked against the
// item's width by the caller of this helper, except where a cut is the rule
// (the tracking id).
bool put_text(DriverContext* ctx, uint16_t itemId, const char* text) {
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr || text == nullptr) return false;
    WCHAR wide[MAX_PATH * 2 + 2] = {};
    if (text[0] != 0 && MultiByteToWideChar(CP_ACP, 0, text, -1, wide, static_cast<int>(std::size(wide))) <= 0)
        return false;
    OptSetItemText(ctx, item, wide);
    SecureZeroMemory(wide, sizeof wide);
    return true;
}
bool put_field(DriverContext* ctx, uint16_t itemId, const void* rec, ApiRecField f) {
    return put_text(ctx, itemId, rec_text(rec, f));
}

// Copies an item's text of min to max bytes into a record field (which
// holds max bytes and the terminator); shorter or longer texts leave the
// field alone. 1 when copied.
bool copy_item_to_field(DriverContext* ctx, uint16_t itemId, void* rec, ApiRecField f, size_t min, size_t max) {
    size_t n = 0;
    const char* p = item_bytes(ctx, itemId, &n);
    if (p == nullptr || n < min || n > max || n + 1 > f.size) return false;
    uint8_t* dst = static_cast<uint8_t*>(rec) + f.offset;
    std::memcpy(dst, p, n);
    dst[n] = 0;
    return true;
}

// ---------------------------------------------------------------- text rules

bool all_digits(const char* text) { return MdlIsAllDigits(text) != 0; }
bool alphanumeric(const char* text) { return MdlIsAlphanumeric(text) != 0; }
// A password of min to max decimal digits.
bool digits_between(const char* text, size_t min, size_t max) {
    const size_t n = std::strlen(text);
    return n >= min && n <= max && all_digits(text);
}

// The password length limit: capability 83, 4 when it answers -1 or 0.
int password_limit(DriverContext* ctx) {
    const int limit = ApiAskCaps(ctx, 83, nullptr, 0);
    return limit == -1 || limit == 0 ? 4 : limit;
}

// ---------------------------------------------------------------- the authentication switches

// The two switches, kept in the printer's data under their catalogue keys
// ("AuthenticationMode", "AuthenticationSecureMode"), the names the
// interface library's document events and the renderer read.
const uint16_t kAuthSwitches[] = {ITEM_qdmPrnFuncAuthenticationMode, ITEM_qdmPrnFuncAuthenticationSecureMode};

// One switch to the printer's data (4 bytes, 0 or 1). 1 when written; an
// item without a key cannot be kept and counts as not written.
BOOL write_auth_switch(DriverContext* ctx, uint16_t id) {
    ItemRecord* item = OptFindItem(ctx, id);
    if (item == nullptr || item->key == nullptr || item->key[0] == 0) return FALSE;
    return StgWriteItemPrinterData(ctx->printer, ctx, item);
}

// The authentication mode the switches give: 0 off, 1 on, 2 on with the network key.
uint32_t auth_mode(DriverContext* ctx) {
    if (!is_on(ctx, ITEM_qdmPrnFuncAuthenticationMode)) return 0;
    return is_on(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode) ? 2 : 1;
}

// ---------------------------------------------------------------- status 10: job type

// The flag bits each accepted record version carries.
constexpr uint32_t kJobFlagsKept[] = {0, 0x7F, 0x1FF, 0x7FFF};
// The flag word the query reports: the fields this version carries.
constexpr uint32_t kJobFlagsReported[] = {0x7F, 0x7F, 0x1F9, 0x7FF9};

// Job types and what they need.
constexpr uint32_t kTypeNormal = 0, kTypeLocked = 1, kTypeProof = 2, kTypeStored = 3, kTypeMerge = 5,
                   kTypeOverlay = 7, kTypeHold = 8, kTypeSaveLocked = 9, kTypeSaveAndPrint = 10;

// 1 when the job would be held on a user paper size: the output paper is a
// user size, or it is the input paper (1024) and that is one.
bool user_paper_in_use(DriverContext* ctx) {
    const auto out = static_cast<int32_t>(get(ctx, ITEM_qdmOutPaperSize));
    if (OptIsCustomPaperCode(out, ctx)) return true;
    return out == 1024 && OptIsCustomPaperCode(static_cast<int32_t>(get(ctx, ITEM_dmPaperSize)), ctx);
}

// The stored text of a job field, refreshed from the job-control module.
size_t stored_length(DriverContext* ctx, uint32_t fieldBit, uint16_t itemId) {
    ApiReadJobFields(ctx, fieldBit);
    return item_length(ctx, itemId);
}

// User id rules of types 1, 2 (U) and 8 to 10 (U', strict): with the user-id
// flag the record's id must be non-empty and alphanumeric (U' refuses a
// non-alphanumeric id with error 11); without it a stored id must exist.
int check_user_id(DriverContext* ctx, const void* rec, uint32_t flags, bool strict) {
    if ((flags & JOB_FLAG_USER_ID) == 0) return stored_length(ctx, kFieldUserId, ITEM_qdmUserID) > 0 ? 1 : -1;
    const char* id = rec_text(rec, JOB_USER_ID);
    if (id == nullptr || id[0] == 0) return -1;
    if (!alphanumeric(id)) return strict ? refuse(ctx, QUMA_ERR_CHARACTERS) : -1;
    return 1;
}
// Types 0 and 3: a user id that is given must be alphanumeric (it may be empty).
int check_optional_user_id(const void* rec, uint32_t flags) {
    if ((flags & JOB_FLAG_USER_ID) == 0) return 1;
    const char* id = rec_text(rec, JOB_USER_ID);
    return id != nullptr && alphanumeric(id) ? 1 : -1;
}
// A name field without a double quote (the job header quotes it).
int check_quote_free(DriverContext* ctx, const void* rec, ApiRecField f, int32_t error) {
    const char* text = rec_text(rec, f);
    if (text != nullptr && !ApiTextHasByte(text, '"')) return 1;
    return error != 0 ? refuse(ctx, error) : -1;
}
// A 4-to-8-digit password field (no longer than the limit), empty allowed.
int check_password8(const void* rec, ApiRecField f, int limit, bool mayBeEmpty) {
    const char* pw = rec_text(rec, f);
    if (pw == nullptr) return -1;
    if (pw[0] == 0) return mayBeEmpty ? 1 : -1;
    return digits_between(pw, 4, limit == 4 ? 4 : 8) ? 1 : -1;
}
// Types 9 and 10: the stored password at 399, empty or 4 to 8 digits (error 11).
int check_type_password(DriverContext* ctx, const void* rec) {
    const char* pw = rec_text(rec, JOB_STORED8);
    if (pw == nullptr) return -1;
    const size_t n = std::strlen(pw);
    if (n == 0) return 1;
    return n >= 4 && n <= 8 && all_digits(pw) ? 1 : refuse(ctx, QUMA_ERR_CHARACTERS);
}
// The shared printer data of types 9 and 10: 1 when the model offers it and
// the record's value passes, 0 when the model does not offer it, -1 when the
// value is refused.
int check_shared_data(DriverContext* ctx, const void* rec) {
    if (!ApiIsChoiceUsable(ctx, ITEM_qdmSharedPrnData, 0, API_USABLE_NOT_EXCLUDED | API_USABLE_NOT_GREYED)) return 0;
    return ok(ctx, ITEM_qdmSharedPrnData, u32(rec, JOB_SHARED_DATA)) ? 1 : -1;
}

// The per-type checks of the record; 1 when it may be set, else -1 (with
// error 11 where a text holds what the printer cannot take).
int check_job(DriverContext* ctx, const void* rec, uint32_t type, uint32_t flags, int limit) {
    switch (type) {
    case kTypeNormal:
        return check_optional_user_id(rec, flags);
    case kTypeLocked: {
        if (check_user_id(ctx, rec, flags, false) != 1) return -1;
        if (flags & JOB_FLAG_PASSWORD4) {
            const char* pw = rec_text(rec, JOB_PASSWORD4);
            return pw != nullptr && digits_between(pw, 4, 4) ? 1 : -1;
        }
        if (flags & JOB_FLAG_PASSWORD8) return check_password8(rec, JOB_PASSWORD8, limit, false);
        // The password the module holds: a job password is digits only.
        ApiReadJobFields(ctx, kFieldJobPassword);
        size_t n = 0;
        const char* stored = item_bytes(ctx, ITEM_qdmJOBPassword, &n);
        return stored != nullptr && n >= 4 && all_digits(stored) ? 1 : -1;
    }
    case kTypeProof:
        return check_user_id(ctx, rec, flags, false);
    case kTypeStored: {
        if (check_optional_user_id(rec, flags) != 1) return -1;
        if (flags & JOB_FLAG_STORED4) {
            const char* pw = rec_text(rec, JOB_STORED4);
            if (pw == nullptr || (pw[0] != 0 && !digits_between(pw, 4, 4))) return -1;
        } else if ((flags & JOB_FLAG_STORED8) && check_password8(rec, JOB_STORED8, limit, true) != 1) {
            return -1;
        }
        if ((flags & JOB_FLAG_OWNER) && check_quote_free(ctx, rec, JOB_OWNER, 0) != 1) return -1;
        if ((flags & JOB_FLAG_DOCUMENT) && check_quote_free(ctx, rec, JOB_DOCUMENT, 0) != 1) return -1;
        return 1;
    }
    case kTypeMerge: {
        if ((flags & JOB_FLAG_MERGE_FILE) == 0) return 1;
        const char* name = rec_text(rec, JOB_MERGE_FILE);
        return name != nullptr && ApiIsValidFileName(name) ? 1 : -1;
    }
    case kTypeOverlay: {
        if (is_on(ctx, ITEM_qdmFuncSelectWaterMark)) return -1;
        if ((flags & JOB_FLAG_OVERLAY) == 0) return item_length(ctx, ITEM_wdmOvlPath) > 0 ? 1 : -1;
        const char* path = rec_text(rec, JOB_OVERLAY_PATH);
        return path != nullptr && path[0] != 0 && ApiIsOptionFilePath(path) ? 1 : -1;
    }
    case kTypeHold:
        if (check_user_id(ctx, rec, flags, true) != 1) return -1;
        if ((flags & JOB_FLAG_DOC_TYPE8) && check_quote_free(ctx, rec, JOB_DOCUMENT, QUMA_ERR_CHARACTERS) != 1)
            return -1;
        return 1;
    case kTypeSaveLocked:
    case kTypeSaveAndPrint: {
        const uint32_t documentFlag = type == kTypeSaveLocked ? JOB_FLAG_DOC_TYPE9 : JOB_FLAG_DOC_TYPE10;
        const uint32_t passwordFlag = type == kTypeSaveLocked ? JOB_FLAG_STORED_TYPE9 : JOB_FLAG_STORED_TYPE10;
        if (check_user_id(ctx, rec, flags, true) != 1) return -1;
        if ((flags & documentFlag) && check_quote_free(ctx, rec, JOB_DOCUMENT, QUMA_ERR_CHARACTERS) != 1) return -1;
        if ((flags & passwordFlag) && check_type_password(ctx, rec) != 1) return -1;
        if ((flags & JOB_FLAG_SHARED_DATA) && check_shared_data(ctx, rec) < 0) return -1;
        return 1;
    }
    default:
        return -1;
    }
}

// An item := a record text, then handed to the job-control module (fieldBit 0: kept in the item only).
void set_job_field(DriverContext* ctx, uint16_t itemId, const void* rec, ApiRecField f, uint32_t fieldBit) {
    put_field(ctx, itemId, rec, f);
    if (fieldBit != 0) ApiWriteJobFields(ctx, fieldBit);
}

void write_to_settings(DriverContext* ctx, uint16_t itemId) {
    StgWriteItem(ctx->printer, ctx, OptFindItem(ctx, itemId), OptGetSettingsIniPath(ctx));
}

int set_job(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    if (version == 0) return -1;
    const int limit = password_limit(ctx);
    if (limit == 8 && version == 1) return -1;  // a version-1 record has no field for 8 digits
    const uint32_t type = u32(rec, JOB_TYPE);
    if (!ok(ctx, ITEM_qdmPrnMethod, type)) return -1;
    constexpr uint16_t kUserPaperMessage = 10075;  // "a stored job cannot be kept on a user paper size"
    if (type == kTypeStored && user_paper_in_use(ctx) &&
        ApiIsAlertMessage(ctx, ITEM_qdmPrnMethod, kUserPaperMessage, kTypeStored, TRUE))
        return -1;
    const uint32_t flags = u32(rec, JOB_FLAGS) & kJobFlagsKept[version];
    if (check_job(ctx, rec, type, flags, limit) != 1) return -1;
    char overlay[MAX_PATH * 2 + 1] = {};
    if (type == kTypeOverlay && (flags & JOB_FLAG_OVERLAY) &&
        !ApiProbeWritablePath(rec_text(rec, JOB_OVERLAY_PATH), overlay, sizeof overlay))
        return -1;
    const bool sharedData = (type == kTypeSaveLocked || type == kTypeSaveAndPrint) && (flags & JOB_FLAG_SHARED_DATA) &&
                            check_shared_data(ctx, rec) == 1;

    put(ctx, ITEM_qdmPrnMethod, type);
    write_to_settings(ctx, ITEM_qdmPrnMethod);
    const bool withUserId = (flags & JOB_FLAG_USER_ID) != 0 && type != kTypeMerge && type != kTypeOverlay;
    if (withUserId) set_job_field(ctx, ITEM_qdmUserID, rec, JOB_USER_ID, kFieldUserId);
    switch (type) {
    case kTypeLocked:
        if (flags & JOB_FLAG_PASSWORD4) set_job_field(ctx, ITEM_qdmJOBPassword, rec, JOB_PASSWORD4, kFieldJobPassword);
        else if (flags & JOB_FLAG_PASSWORD8)
            set_job_field(ctx, ITEM_qdmJOBPassword, rec, JOB_PASSWORD8, kFieldJobPassword);
        break;
    case kTypeStored: {
        // The 4-to-8-digit password only without the 4-digit one: the checks passed only the one taken.
        const bool four = (flags & JOB_FLAG_STORED4) != 0;
        if (four) set_job_field(ctx, ITEM_qdmStoredPassword, rec, JOB_STORED4, kFieldStoredPassword);
        if (flags & JOB_FLAG_OWNER) set_job_field(ctx, ITEM_qdmOwnerName, rec, JOB_OWNER, kFieldOwner);
        if (flags & JOB_FLAG_DOCUMENT) set_job_field(ctx, ITEM_qdmDocumentName, rec, JOB_DOCUMENT, kFieldDocument);
        if (!four && (flags & JOB_FLAG_STORED8))
            set_job_field(ctx, ITEM_qdmStoredPassword, rec, JOB_STORED8, kFieldStoredPassword);
        break;
    }
    case kTypeMerge:
        if (flags & JOB_FLAG_MERGE_FILE) set_job_field(ctx, ITEM_qdmMergeFileName, rec, JOB_MERGE_FILE, 0);
        break;
    case kTypeOverlay:
        if (flags & JOB_FLAG_OVERLAY) {
            put_text(ctx, ITEM_wdmOvlPath, overlay);
            write_to_settings(ctx, ITEM_wdmOvlPath);
        }
        break;
    case kTypeHold:
        if (flags & JOB_FLAG_DOC_TYPE8) set_job_field(ctx, ITEM_qdmDocumentName, rec, JOB_DOCUMENT, 0);
        break;
    case kTypeSaveLocked:
    case kTypeSaveAndPrint: {
        const bool nine = type == kTypeSaveLocked;
        if (flags & (nine ? JOB_FLAG_DOC_TYPE9 : JOB_FLAG_DOC_TYPE10))
            set_job_field(ctx, ITEM_qdmDocumentName, rec, JOB_DOCUMENT, 0);
        if (flags & (nine ? JOB_FLAG_STORED_TYPE9 : JOB_FLAG_STORED_TYPE10))
            set_job_field(ctx, ITEM_qdmStoredPassword, rec, JOB_STORED8, 0);
        if (sharedData) {
            put(ctx, ITEM_qdmSharedPrnData, u32(rec, JOB_SHARED_DATA));
            write_to_settings(ctx, ITEM_qdmSharedPrnData);
        }
        break;
    }
    default:
        break;
    }
    SecureZeroMemory(overlay, sizeof overlay);
    return 1;
}

int confirm_job(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    return u32(rec, JOB_TYPE) == get(ctx, ITEM_qdmPrnMethod) ? 1 : -1;
}

// The query: the record's size for its version after the level and password
// tests; the fields the version carries filled from the items and the
// job-control module.
int get_job(DriverContext* ctx, uint32_t id, void* rec, int32_t version) {
    const uint32_t v = static_cast<uint32_t>(ApiQueryFillVersion(version));  // version 0: version 1's size and tests
    const ApiRecordVersion* row = ApiFindRecordVersion(id, v);
    if (row == nullptr || row->level > ApiGetCurrentLevel()) return refuse(ctx, QUMA_ERR_VERSION);
    const int limit = password_limit(ctx);
    if (limit == 8 && v == 1) return refuse(ctx, QUMA_ERR_VERSION);
    const int size = static_cast<int>(row->bytes);
    if (rec == nullptr) return size;
    const uint32_t filled = v;

    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    for (uint16_t itemId : {ITEM_qdmPrnMethod, ITEM_qdmSharedPrnData})
        if (ItemRecord* item = OptFindItem(ctx, itemId)) StgReadItemIni(ctx, item, ini, nullptr, nullptr);
    ApiRecPutU32(rec, JOB_TYPE, get(ctx, ITEM_qdmPrnMethod));
    const uint32_t flags = kJobFlagsReported[filled];
    ApiRecPutU32(rec, JOB_FLAGS, flags);

    auto zero = [rec](ApiRecField f) { std::memset(static_cast<uint8_t*>(rec) + f.offset, 0, f.size); };
    for (ApiRecField f : {JOB_USER_ID, JOB_PASSWORD4, JOB_STORED4, JOB_OWNER, JOB_DOCUMENT, JOB_MERGE_FILE,
                          JOB_OVERLAY_PATH})
        zero(f);
    if (filled >= 2) {
        zero(JOB_PASSWORD8);
        zero(JOB_STORED8);
    }
    if (filled >= 3)
        for (ApiRecField f : {JOB_DOC_TYPE8, JOB_DOC_TYPE9, JOB_STORED_TYPE9, JOB_DOC_TYPE10, JOB_STORED_TYPE10})
            zero(f);

    ApiReadJobFields(ctx, kFieldUserId);
    copy_item_to_field(ctx, ITEM_qdmUserID, rec, JOB_USER_ID, 1, 8);
    ApiReadJobFields(ctx, kFieldJobPassword);
    if (!((flags & JOB_FLAG_PASSWORD4) && copy_item_to_field(ctx, ITEM_qdmJOBPassword, rec, JOB_PASSWORD4, 1, 4)) &&
        (flags & JOB_FLAG_PASSWORD8))
        copy_item_to_field(ctx, ITEM_qdmJOBPassword, rec, JOB_PASSWORD8, 1, 8);
    ApiReadJobFields(ctx, kFieldStoredPassword);
    if (!((flags & JOB_FLAG_STORED4) && copy_item_to_field(ctx, ITEM_qdmStoredPassword, rec, JOB_STORED4, 1, 4)) &&
        (flags & JOB_FLAG_STORED8))
        copy_item_to_field(ctx, ITEM_qdmStoredPassword, rec, JOB_STORED8, 1, 8);
    ApiReadJobFields(ctx, kFieldOwner);
    copy_item_to_field(ctx, ITEM_qdmOwnerName, rec, JOB_OWNER, 1, 16);
    ApiReadJobFields(ctx, kFieldDocument);
    copy_item_to_field(ctx, ITEM_qdmDocumentName, rec, JOB_DOCUMENT, 1, 16);
    copy_item_to_field(ctx, ITEM_qdmMergeFileName, rec, JOB_MERGE_FILE, 1, 64);
    copy_item_to_field(ctx, ITEM_wdmOvlPath, rec, JOB_OVERLAY_PATH, 1, 259);
    if (filled >= 3) {
        for (ApiRecField f : {JOB_DOC_TYPE8, JOB_DOC_TYPE9, JOB_DOC_TYPE10})
            copy_item_to_field(ctx, ITEM_qdmDocumentName, rec, f, 1, 16);
        for (ApiRecField f : {JOB_STORED_TYPE9, JOB_STORED_TYPE10})
            copy_item_to_field(ctx, ITEM_qdmStoredPassword, rec, f, 1, 8);
        ApiRecPutU32(rec, JOB_SHARED_DATA, get(ctx, ITEM_qdmSharedPrnData));
    }
    return size;
}

// ---------------------------------------------------------------- status 26: user id

int set_user(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const char* id = rec_text(rec, USER_ID);
    if (id == nullptr) return -1;
    if (id[0] != 0 && !alphanumeric(id)) return -1;
    const uint32_t method = get(ctx, ITEM_qdmPrnMethod);
    if (id[0] == 0 && (method == kTypeLocked || method == kTypeProof)) return -1;
    set_job_field(ctx, ITEM_qdmUserID, rec, USER_ID, kFieldUserId);
    return 1;
}

int get_user(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return static_cast<int>(USER_RECORD_BYTES);
    ApiRecPutU32(rec, USER_FLAGS, 0);
    std::memset(static_cast<uint8_t*>(rec) + USER_ID.offset, 0, USER_ID.size);
    ApiReadJobFields(ctx, kFieldUserId);
    if (copy_item_to_field(ctx, ITEM_qdmUserID, rec, USER_ID, 1, 8)) ApiRecPutU32(rec, USER_FLAGS, 1);
    return static_cast<int>(USER_RECORD_BYTES);
}

// ---------------------------------------------------------------- status 50: printer-data sub-commands

constexpr uint32_t kSubVersions = 0, kSubUserCode = 246, kSubStampCopy = 247, kSubAllowedNames = 248,
                   kSubJobBinder = 254, kSubTrackId = 256;
constexpr uint16_t kUserCodeDialog = 1010, kUserCodeControl = 2570;
constexpr uint32_t kUserCodeDigits = 8;
constexpr uint32_t kTrackIdBytes = 20;

// The lowest level of a sub-command; 0 for one the table does not name.
int sub_level(uint32_t sub) {
    if (sub == kSubUserCode) return 13;
    if (sub >= kSubStampCopy && sub <= kSubJobBinder) return 12;
    if (sub == kSubTrackId) return 10;
    return 0;
}

// The user code: stored as the printer data the job-control module reads
// when the module answers field 1 directly, else handed to the module.
int set_user_code(DriverContext* ctx, const void* rec) {
    if (!ApiIsControlUsable(ctx, kUserCodeDialog, kUserCodeControl, API_USABLE_NOT_GREYED)) return -1;
    if (!StgCheckAdministratorAccess()) return refuse(ctx, QUMA_ERR_ADMIN);
    const char* code = rec_text(rec, PD_TEXT);
    if (code == nullptr) return -1;
    if (!all_digits(code)) return refuse(ctx, QUMA_ERR_CHARACTERS);
    const size_t n = std::strlen(code);
    if (n == 0 || n > kUserCodeDigits) return -1;
    if (!put_text(ctx, ITEM_qdmUserCode, code)) return -1;
    uint8_t direct[18] = {};  // the module's user-code field: 8 characters and the terminator
    static_assert(sizeof direct == 2 * (kUserCodeDigits + 1));
    const BOOL answered = StgReadJobControlFieldDirect(ctx->printer, JOB_FIELD_USER_CODE, JOB_VALUE_TEXT, direct);
    SecureZeroMemory(direct, sizeof direct);
    if (!answered) {
        ApiWriteJobFields(ctx, kFieldUserCode);
        return 1;
    }
    WCHAR wide[kUserCodeDigits + 1] = {};
    for (size_t i = 0; i < n; ++i) wide[i] = static_cast<WCHAR>(code[i]);  // digits only
    const BOOL written = StgWritePrinterDataTyped(ctx->printer, wide, static_cast<DWORD>((n + 1) * sizeof(WCHAR)),
                                                  REG_SZ, TEXT("PWUserCode"));
    SecureZeroMemory(wide, sizeof wide);
    return written ? 1 : refuse(ctx, QUMA_ERR_PRINTER);
}

// 1 when value is an entry of capability 32's stamp list; -1 (error 100) without memory for it.
int stamp_listed(DriverContext* ctx, uint32_t value) {
    const int count = ApiAskCaps(ctx, 32, nullptr, 0);
    if (count <= 0) return 0;
    auto* list = static_cast<uint32_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * sizeof(uint32_t)));
    if (list == nullptr) return refuse(ctx, QUMA_ERR_PRINTER);
    const int written = ApiAskCaps(ctx, 32, list, count);
    int found = 0;
    for (int i = 0; i < written && i < count && !found; ++i) found = list[i] == value;
    GlobalFree(list);
    return found;
}

// The stored API stamp becomes a copy of a listed stamp; the context keeps its own stamp values.
int copy_stamp(DriverContext* ctx, uint32_t stamp) {
    constexpr uint32_t kApiStamp = 256;
    if (stamp == kApiStamp || stamp == 0) return -1;
    const int listed = stamp_listed(ctx, stamp);
    if (listed != 1) return -1;
    if (!OptPushUndo(ctx)) return refuse(ctx, QUMA_ERR_PRINTER);
    for (uint16_t itemId : {ITEM_wdmWmChar, ITEM_wdmWmImage})
        if (ItemRecord* item = OptFindItem(ctx, itemId)) OptSetItemText(ctx, item, TEXT(""));
    const BOOL copied = StgLoadStamp(ctx, stamp - 1) && StgSaveStamp(ctx, kApiStamp);
    OptPopUndo(ctx, 1);
    return copied ? 1 : refuse(ctx, QUMA_ERR_PRINTER);
}

int set_printer_data(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t sub = u32(rec, PD_SUBCOMMAND);
    const int level = sub_level(sub);
    if (level == 0 || ApiGetCurrentLevel() < level) return 1;  // nothing to do
    const uint32_t value = u32(rec, PD_VALUE);
    switch (sub) {
    case kSubUserCode:
        return set_user_code(ctx, rec);
    case kSubStampCopy:
        return copy_stamp(ctx, value);
    case kSubJobBinder:
        if (!ok(ctx, ITEM_qdmJobBinder, value)) return -1;
        put(ctx, ITEM_qdmJobBinder, value);
        return 1;
    case kSubTrackId: {
        const char* text = rec_text(rec, PD_TEXT);
        if (text == nullptr) return -1;
        // The first 20 bytes, cut on a character boundary by the item store.
        static_assert(ApiRecEnd(PD_TEXT) <= PRINTER_DATA_RECORD_BYTES);
        return put_text(ctx, ITEM_qdmTrackID, text) ? 1 : -1;
    }
    default:  // 248 to 253: reserved
        return refuse(ctx, QUMA_ERR_SUBCODE);
    }
}

int confirm_printer_data(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (u32(rec, PD_SUBCOMMAND) != kSubJobBinder || ApiGetCurrentLevel() < 12) return 1;
    return u32(rec, PD_VALUE) == get(ctx, ITEM_qdmJobBinder) ? 1 : -1;
}

// The core's version, as the marker in the library names it: the text
// between "=" and the next "*".
constexpr char kCoreVersionMarker[] = "********CoreVersion=6.647********";

void put_core_version(void* rec) {
    const char* start = std::strchr(kCoreVersionMarker, '=') + 1;
    const char* end = std::strchr(start, '*');
    const auto n = static_cast<size_t>(end - start);
    static_assert(sizeof kCoreVersionMarker < PD_TEXT.size);
    uint8_t* dst = static_cast<uint8_t*>(rec) + PD_TEXT.offset;
    std::memcpy(dst, start, n);
    dst[n] = 0;
}

// The items sub-commands 249 to 253 report, in this order.
constexpr uint16_t kFunctionStates[] = {ITEM_qdmExtOutputIndexRotation, ITEM_qdmFuncSelectReverseCover,
                                        ITEM_qdmScaleCentering, ITEM_qdmFuncSelectChapter, ITEM_qdmFuncSelectBack};
static_assert(std::size(kFunctionStates) == kSubJobBinder - kSubAllowedNames - 1);

int get_printer_data(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    constexpr int kSize = static_cast<int>(PRINTER_DATA_RECORD_BYTES);
    if (rec == nullptr) return kSize;
    const uint32_t sub = u32(rec, PD_SUBCOMMAND);
    const int level = ApiGetCurrentLevel();
    if (sub == kSubVersions) {
        const ModelDescription* md = OptPublicModelDescription(ctx);
        const WCHAR* text = md != nullptr ? md->slots[MODEL_SLOT_COMPILED_MODEL_VERSION].text : nullptr;
        ApiWideToAnsiSlot(static_cast<char*>(rec) + PD_VERSION_TEXT.offset, PD_VERSION_TEXT.size,
                          text != nullptr ? text : TEXT(""));
        put_core_version(rec);
        return kSize;
    }
    const int needed = sub_level(sub);
    if (needed == 0 || level < needed) return kSize;  // nothing to report
    switch (sub) {
    case kSubUserCode:
        ApiRecPutU32(rec, PD_VALUE, ApiIsControlUsable(ctx, kUserCodeDialog, kUserCodeControl, API_USABLE_NOT_GREYED));
        ApiReadJobFields(ctx, kFieldUserCode);
        copy_item_to_field(ctx, ITEM_qdmUserCode, rec, PD_TEXT, 1, kUserCodeDigits);
        return kSize;
    case kSubStampCopy:
        return refuse(ctx, QUMA_ERR_QUERY_SUBCODE);
    case kSubAllowedNames: {
        // Request 0 sizes the names, request 1 names a buffer at 28. No PJL
        // variable serves the items behind these names, so the list is
        // empty: size 0, and the reference is never followed.
        const uint32_t request = u32(rec, PD_VALUE);
        if (request > 1 || (request == 1 && u32(rec, PD_BUFFER_REF) == 0)) return refuse(ctx, QUMA_ERR_NOT_NOW);
        if (request == 0) ApiRecPutU32(rec, PD_BUFFER_REF, 0);
        return kSize;
    }
    case kSubJobBinder:
        ApiRecPutU32(rec, PD_VALUE, get(ctx, ITEM_qdmJobBinder));
        return kSize;
    case kSubTrackId:
        copy_item_to_field(ctx, ITEM_qdmTrackID, rec, PD_TEXT, 0, kTrackIdBytes);
        return kSize;
    default: {  // 249 to 253
        const uint16_t itemId = kFunctionStates[sub - kSubAllowedNames - 1];
        const bool usable = ApiIsChoiceUsable(ctx, itemId, 0, API_USABLE_NOT_EXCLUDED | API_USABLE_NOT_GREYED);
        ApiRecPutU32(rec, PD_VALUE, usable ? get(ctx, itemId) : 0);
        return kSize;
    }
    }
}

// ---------------------------------------------------------------- status 59: authentication user and password

// A text of single-byte characters of input class `charClass`, no longer
// than limit bytes. 1 when it passes; -1 with error 11 for a character the
// printer cannot take; -1 (error 7) when empty (unless allowed) or too long.
int check_auth_text(DriverContext* ctx, const char* text, uint32_t charClass, uint32_t limit, bool mayBeEmpty) {
    if (text == nullptr) return -1;
    size_t n = 0;
    for (; text[n] != 0; ++n) {
        const auto byte = static_cast<BYTE>(text[n]);
        if (IsDBCSLeadByte(byte) || !OptIsValidInputChar(static_cast<WCHAR>(byte), charClass))
            return refuse(ctx, QUMA_ERR_CHARACTERS);
    }
    if (n == 0 && !mayBeEmpty) return -1;
    return n <= limit ? 1 : -1;
}

// The smaller of a capability's length and what the item holds: a longer
// text would be cut by the item store and sent cut.
uint32_t text_limit(DriverContext* ctx, uint32_t capsId, uint16_t itemId) {
    const int caps = ApiAskCaps(ctx, capsId, nullptr, 0);
    const uint32_t width = item_capacity(ctx, itemId);
    return caps > 0 && static_cast<uint32_t>(caps) < width ? static_cast<uint32_t>(caps) : width;
}

int set_authentication(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    for (uint32_t capsId : {89u, 90u, 91u})
        if (!ApiCapsOffered(ctx, capsId)) return -1;
    const char* name = rec_text(rec, AUTH_USER_NAME);
    if (check_auth_text(ctx, name, 1, text_limit(ctx, 90, ITEM_wdmAuthenticationUserName), false) != 1) return -1;
    const char* password = rec_text(rec, AUTH_PASSWORD);
    if (password == nullptr) return -1;
    // At this level exactly the secure mode needs a password.
    if (ApiGetCurrentLevel() == 12 && auth_mode(ctx) == 2 && password[0] == 0) return -1;
    if (check_auth_text(ctx, password, 2, text_limit(ctx, 91, ITEM_wdmAuthenticationPassword), true) != 1)
        return -1;
    put_text(ctx, ITEM_wdmAuthenticationUserName, name);
    put_text(ctx, ITEM_wdmAuthenticationPassword, password);
    ApiWriteJobFields(ctx, kFieldAuthUser);
    ApiWriteJobFields(ctx, kFieldAuthPassword);
    return 1;
}

// ---------------------------------------------------------------- status 60: authentication mode and network key

constexpr uint32_t kNetworkKeyBytes = 32;

int set_network_key(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const int offered = ApiAskCaps(ctx, 82, nullptr, 0);
    if (offered == -1 || offered == 0) return -1;
    if (!StgCheckAdministratorAccess()) return refuse(ctx, QUMA_ERR_ADMIN);
    const uint32_t mode = u32(rec, KEY_MODE);
    if (mode > 2 || (mode == 2 && offered < 2)) return -1;
    const char* key = rec_text(rec, KEY_TEXT);
    if (mode == 2) {
        if (key == nullptr || std::strlen(key) > kNetworkKeyBytes) return -1;
        for (const char* p = key; *p != 0; ++p) {
            const auto byte = static_cast<BYTE>(*p);
            if (byte < 32 || byte > 126 || IsDBCSLeadByte(byte)) return refuse(ctx, QUMA_ERR_CHARACTERS);
        }
    }
    const uint32_t old[2] = {get(ctx, kAuthSwitches[0]), get(ctx, kAuthSwitches[1])};
    put(ctx, kAuthSwitches[0], mode != 0 ? 1 : 0);
    put(ctx, kAuthSwitches[1], mode == 2 ? 1 : 0);
    auto set_back = [&] {
        put(ctx, kAuthSwitches[0], old[0]);
        put(ctx, kAuthSwitches[1], old[1]);
    };
    if (!write_auth_switch(ctx, kAuthSwitches[0])) {
        set_back();
        return refuse(ctx, QUMA_ERR_PRINTER);
    }
    if (!write_auth_switch(ctx, kAuthSwitches[1])) {
        set_back();
        write_auth_switch(ctx, kAuthSwitches[0]);
        return refuse(ctx, QUMA_ERR_PRINTER);
    }
    if (mode == 2) {
        put_text(ctx, ITEM_wdmAuthenticationNetworkKey, key);
        ApiWriteJobFields(ctx, kFieldNetworkKey);
    }
    return 1;
}

// Both switches as the mode sets them (mode 0: both off).
int confirm_network_key(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t mode = u32(rec, KEY_MODE);
    if (mode > 2) return 1;
    const bool first = is_on(ctx, kAuthSwitches[0]), second = is_on(ctx, kAuthSwitches[1]);
    return first == (mode != 0) && second == (mode == 2) ? 1 : -1;
}

int confirm_always(DriverContext*, uint32_t, void*, int32_t) { return 1; }

// ---------------------------------------------------------------- the status rows

// id, primary item, set, confirm, items (primary first).
const ApiStatusEntry kSetEntries[] = {
    {10, ITEM_qdmPrnMethod, set_job, confirm_job,
     {ITEM_qdmPrnMethod, ITEM_qdmUserID, ITEM_qdmJOBPassword, ITEM_qdmStoredPassword, ITEM_qdmOwnerName,
      ITEM_qdmDocumentName, ITEM_qdmMergeFileName, ITEM_wdmOvlPath}},
    {26, ITEM_qdmUserID, set_user, confirm_always, {ITEM_qdmUserID}},
    {50, 0, set_printer_data, confirm_printer_data, {}},
    {59, ITEM_qdmPrnFuncAuthenticationMode, set_authentication, confirm_always,
     {ITEM_qdmPrnFuncAuthenticationMode, ITEM_qdmPrnFuncAuthenticationSecureMode, ITEM_wdmAuthenticationUserName,
      ITEM_wdmAuthenticationPassword}},
    {60, ITEM_qdmPrnFuncAuthenticationMode, set_network_key, confirm_network_key,
     {ITEM_qdmPrnFuncAuthenticationMode, ITEM_qdmPrnFuncAuthenticationSecureMode, ITEM_wdmAuthenticationNetworkKey}},
};

const ApiStatusGetEntry kGetEntries[] = {
    {10, get_job},
    {26, get_user},
    {50, get_printer_data},
};

}  // namespace

const ApiStatusEntry* ApiJobStatusSetEntries(size_t* count) {
    *count = std::size(kSetEntries);
    return kSetEntries;
}

const ApiStatusGetEntry* ApiJobStatusGetEntries(size_t* count) {
    *count = std::size(kGetEntries);
    return kGetEntries;
}
