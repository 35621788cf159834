// The job-control component in the interface library: the thin connect,
// disconnect, fetch, send and clear operations, notify and language (slots 4
// and 5, which only this library calls), mode and property, the identity
// items in printer data, the card-authentication query and the
// authentication prompt at the start of a document.
//
// The component is outside input: every slot is checked before it is
// called. The identity items go to the printer data through the core's item
// store under their own names; the passwords, the network key and the user
// code are sealed there (StgWriteSecretPrinterData), never stored in clear.
// The session belongs to the context's record (StgGetJobControlModule); the
// prompt keeps its own for one call. No lock is taken.

#include <iterator>

#include "prn.h"
#include "settings/stg_plugins.h"
#include "settings/stg_user_data.h"

namespace {

// The fields of a mask in order: bit, field number, item (0: none).
struct JobFieldItem {
    uint32_t bit;
    uint32_t field;
    uint16_t item;
};
const JobFieldItem kJobFieldItems[] = {
    {0x0001, 1, ITEM_qdmUserCode},
    {0x0002, 2, ITEM_qdmOwnerName},
    {0x0004, 3, ITEM_qdmJOBPassword},
    {0x0008, 4, ITEM_qdmUserID},
    {0x0010, 5, ITEM_qdmDocumentName},
    {0x0020, 6, ITEM_qdmTelNo},
    {0x0040, 7, ITEM_qdmTelLine},
    {0x0080, 8, ITEM_qdmStoredPassword},
    {0x0100, 256, 0},
    {0x0200, 257, 0},
    {0x0400, 258, 0},
    {0x0800, 9, ITEM_wdmAuthenticationUserName},
    {0x1000, 10, ITEM_wdmAuthenticationPassword},
    {0x2000, 11, ITEM_wdmAuthenticationNetworkKey},
};
static_assert(std::size(kJobFieldItems) == 14);

// The one interface version offered.
const uint16_t kVersions[] = {JOB_CONTROL_VERSION, 0};
// Field 9 (the authentication user name) and property 9.
constexpr DWORD kAuthUserField = JOB_FIELD_AUTH_USER_NAME;
// Modes of the prompt's size query.
constexpr DWORD kPromptMode = 3;

// The context's open session, or null.
JobControlModule* open_session(const DriverContext* ctx) {
    JobControlModule* rec = StgGetJobControlModule(ctx);
    return rec != nullptr && rec->connection != 0 && rec->iface != nullptr ? rec : nullptr;
}

// The same, for the operations of the newer interface.
JobControlModule* newer_session(const DriverContext* ctx) {
    JobControlModule* rec = open_session(ctx);
    return rec != nullptr && rec->version >= JOB_CONTROL_VERSION ? rec : nullptr;
}

template <typename Fn>
void for_items(DriverContext* ctx, uint32_t mask, Fn act) {
    for (const JobFieldItem& row : kJobFieldItems) {
        if ((mask & row.bit) == 0 || row.item == 0) continue;
        ItemRecord* item = OptFindItem(ctx, row.item);
        if (item != nullptr) act(item);
    }
}

template <typename Fn>
Fn export_of(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// ---------------------------------------------------------------- dispatch wrappers

DWORD PrnJobControlConnect(DriverContext* ctx) {
    return OptBuildSwitchOn() ? StgJobControlDispatch(ctx, JOB_OP_OPEN, 0) : 0;
}

DWORD PrnJobControlDisconnect(DriverContext* ctx) {
    return OptBuildSwitchOn() ? StgJobControlDispatch(ctx, JOB_OP_CLOSE, 0) : 0;
}

DWORD PrnFetchJobItems(DriverContext* ctx, uint32_t mask) {
    return OptBuildSwitchOn() ? StgJobControlDispatch(ctx, JOB_OP_READ, mask) : 0;
}

DWORD PrnSendJobItems(DriverContext* ctx, uint32_t mask) {
    return OptBuildSwitchOn() ? StgJobControlDispatch(ctx, JOB_OP_WRITE, mask) : 0;
}

DWORD PrnClearJobItems(DriverContext* ctx, uint32_t mask) {
    return OptBuildSwitchOn() ? StgJobControlDispatch(ctx, JOB_OP_CLEAR, mask) : 0;
}

// ---------------------------------------------------------------- interface operations

DWORD PrnJobControlNotify(DriverContext* ctx, DWORD field) {
    JobControlModule* rec = open_session(ctx);
    if (rec == nullptr || rec->iface->pfnInterface4 == nullptr) return 0;
    return reinterpret_cast<JobNotifyFn>(rec->iface->pfnInterface4)(rec->connection, field);
}

DWORD PrnJobControlSetLanguage(DriverContext* ctx) { return PrnJobControlSetLanguageCode(ctx, 1); }

DWORD PrnJobControlSetLanguageCode(DriverContext* ctx, DWORD code) {
    JobControlModule* rec = open_session(ctx);
    if (rec == nullptr || rec->iface->pfnInterface5 == nullptr) return 0;
    JobLanguageRecord record{sizeof(JobLanguageRecord), 0, 0};
    const auto index = static_cast<uint16_t>(OptGetItemValue(ctx, ITEM_qdmLanguageID, nullptr));
    record.primary = OptLanguageIndexToLangId(index, &record.sub);
    return reinterpret_cast<JobSetLanguageFn>(rec->iface->pfnInterface5)(rec->connection, code, &record);
}

DWORD PrnJobControlSetMode(DriverContext* ctx, DWORD a, DWORD b) {
    JobControlModule* rec = newer_session(ctx);
    return rec != nullptr ? StgJobControlSetMode(rec->iface, rec->connection, a, b) : 0;
}

DWORD PrnJobControlGetProperty(DriverContext* ctx, DWORD id, DWORD* out) {
    JobControlModule* rec = newer_session(ctx);
    return rec != nullptr ? StgJobControlGetProperty(rec->iface, rec->connection, id, out) : 0;
}

// ---------------------------------------------------------------- printer-data walks

void PrnLoadJobItemsFromPrinterData(DriverContext* ctx, uint32_t mask) {
    if (ctx == nullptr) return;
    for_items(ctx, mask, [ctx](ItemRecord* item) { PrnReadItemNamedPrinterData(ctx->printer, ctx, item); });
}

void PrnSaveJobItemsToPrinterData(DriverContext* ctx, uint32_t mask) {
    if (ctx == nullptr) return;
    for_items(ctx, mask, [ctx](ItemRecord* item) { PrnWriteItemNamedPrinterData(ctx->printer, ctx, item); });
}

void PrnResetJobItems(DriverContext* ctx, uint32_t mask) {
    if (ctx == nullptr) return;
    for_items(ctx, mask, [ctx](ItemRecord* item) {
        if (item->id == ITEM_qdmTelLine) OptWriteItem(ctx, item, 0);
        else OptSetItemText(ctx, item, TEXT(""));
    });
}

// ---------------------------------------------------------------- job passwords in the stored preferences

namespace {

// Characters of an 8-bit text item of up to 17 bytes, with room to spare.
constexpr DWORD kJobTextCch = 32;
constexpr int64_t kMethodLocked = 1;

bool item_text(DriverContext* ctx, uint16_t id, WCHAR (&text)[kJobTextCch]) {
    text[0] = 0;
    const ItemRecord* item = OptFindItem(ctx, id);
    return item != nullptr && ItemTypeWidth(item->type) < kJobTextCch && OptGetItemText(ctx, item, text) != nullptr;
}

// The item's bytes zeroed in out, where they lie in the value block.
void zero_in(DriverContext* ctx, DEVMODEW* out, uint16_t id) {
    ItemRecord* item = OptFindItem(ctx, id);
    const uint8_t* at = item != nullptr ? OptGetItemAddress(ctx, item) : nullptr;
    const size_t offset = at != nullptr ? static_cast<size_t>(at - ctx->values) : DEVMODE_FULL_SIZE;
    const size_t width = item != nullptr ? ItemTypeWidth(item->type) : 0;
    if (out != nullptr && offset + width <= DEVMODE_FULL_SIZE)
        SecureZeroMemory(reinterpret_cast<uint8_t*>(out) + offset, width);
}

}  // namespace

BOOL PrnSealJobPasswords(DriverContext* ctx, DEVMODEW* out) {
    if (ctx == nullptr || ctx->values == nullptr) return FALSE;
    const int64_t method = OptGetItemValue(ctx, ITEM_qdmPrnMethod, nullptr);
    WCHAR user[kJobTextCch];
    WCHAR password[kJobTextCch];
    bool read = item_text(ctx, ITEM_qdmUserID, user) && item_text(ctx, ITEM_qdmJOBPassword, password);
    if (!read || method != kMethodLocked) password[0] = 0;
    BOOL kept = StgWriteLockedJobPassword(ctx, user, password);
    WCHAR tag[STG_STORED_JOB_TAG_CCH];
    read = StgStoredJobTag(ctx, tag) && item_text(ctx, ITEM_qdmStoredPassword, password);
    if (!read) password[0] = 0;
    kept = StgWriteStoredJobPassword(ctx, tag, password) && kept;
    SecureZeroMemory(password, sizeof password);
    zero_in(ctx, out, ITEM_qdmJOBPassword);
    zero_in(ctx, out, ITEM_qdmStoredPassword);
    return kept;
}

// ---------------------------------------------------------------- authentication

BOOL PrnQueryCardAuthentication(DriverContext* ctx) {
    PrnJobControlConnect(ctx);
    BOOL card = FALSE;
    if (newer_session(ctx) != nullptr) {
        PrnJobControlSetMode(ctx, 2, 0);
        DWORD value = 0;
        if (PrnJobControlGetProperty(ctx, JOB_PROPERTY_FLAGS, &value) != 0) value = 0;
        PrnJobControlSetMode(ctx, 0, 2);
        card = (value & JOB_FLAG_KEEP_CREDENTIALS) != 0;
    }
    PrnJobControlDisconnect(ctx);
    return card;
}

void PrnPromptJobAuthentication(HANDLE printer) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfoJob(printer, 2));
    if (info == nullptr) return;
    WCHAR path[MAX_PATH] = {};
    HMODULE module = nullptr;
    if (info->pPrinterName != nullptr && PrnBuildDriverFilePath(printer, path, JOB_CONTROL_MODULE_NAME)[0] != 0)
        module = LoadLibraryW(path);
    JobDisposeInterfaceFn dispose = nullptr;
    JobControlInterface* iface = nullptr;
    uint16_t version = 0;
    if (module != nullptr) {
        auto getInterface = export_of<JobGetInterfaceFn>(module, JOB_CONTROL_GET_INTERFACE_EXPORT);
        dispose = export_of<JobDisposeInterfaceFn>(module, JOB_CONTROL_DISPOSE_INTERFACE_EXPORT);
        if (getInterface != nullptr && dispose != nullptr) {
            for (const uint16_t* v = kVersions; *v != 0 && iface == nullptr; ++v) {
                JobControlInterface* offered = nullptr;
                if (getInterface(*v, &offered) == 0 && offered != nullptr) {
                    iface = offered;
                    version = *v;
                }
            }
        }
    }
    uint64_t connection = 0;
    if (iface != nullptr && version >= JOB_CONTROL_VERSION && iface->pfnOpen != nullptr &&
        iface->pfnOpen(info->pPrinterName, &connection) == 0 && connection != 0) {
        if ((StgReadJobControlFlags(iface, connection) & JOB_FLAG_KEEP_CREDENTIALS) != 0) {
            StgJobControlSetMode(iface, connection, kPromptMode, 0);
            if (iface->pfnGetValue != nullptr) {
                DWORD needed = 0;
                iface->pfnGetValue(connection, kAuthUserField, JOB_VALUE_TEXT, nullptr, 0, &needed);
            }
            StgJobControlSetMode(iface, connection, 0, kPromptMode);
        }
        if (iface->pfnClose != nullptr) iface->pfnClose(connection);
    }
    if (iface != nullptr && dispose != nullptr) dispose(iface);
    if (module != nullptr) FreeLibrary(module);
    GlobalFree(info);
}
