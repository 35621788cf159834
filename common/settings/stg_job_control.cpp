// The job-control binding: loading the job-control module of the driver
// directory and negotiating its interface, the printer's connection, the
// field table and the transfer of the job fields between the module and the
// context's items, the operation dispatch, and the read that needs no
// context.
//
// Loads JOB_CONTROL_MODULE_NAME; reads and writes the items of the field
// table and items 716 and 719; raises module event 57 for the driver version
// text. The per-context records live in a table of this copy of the core,
// guarded by a process-local mutex that is held only while a record is
// found, made or dropped (never across a call into the module).

#include "settings/stg_job_control.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#include "model/mdl_query.h"
#include "option/opt_devmode.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_plugins.h"
#include "wcrt.h"
#include "windows.h"

namespace {

// The interface versions offered, in order of preference; zero-ended.
const uint16_t kJobControlVersions[] = {JOB_CONTROL_VERSION, 0};

// How a field's value is made and taken.
enum class FieldForm : uint8_t {
    Text,             // the item's text (UTF-16 of up to the item's width)
    DecimalNumber,    // the item's number as decimal text
    PrinterLanguage,  // written only: the fixed text "QUMA"
    DriverVersion,    // written only: the item's text, offered to module event 57
    LanguageId,       // written only: the item's language index as a Windows language id (4 bytes)
};

// The field table, in processing order. Columns: field number, its bit in a
// field mask, the item, the buffer in bytes (text: twice the item's width),
// the form. Readable fields are those of the forms Text and DecimalNumber.
struct JobFieldRow {
    uint32_t field;
    uint32_t maskBit;
    uint16_t item;
    DWORD cbBuffer;
    FieldForm form;
};
const JobFieldRow kJobFields[] = {
    {JOB_FIELD_USER_CODE, 0x1, ITEM_qdmUserCode, 18, FieldForm::Text},
    {JOB_FIELD_OWNER_NAME, 0x2, ITEM_qdmOwnerName, 34, FieldForm::Text},
    {JOB_FIELD_JOB_PASSWORD, 0x4, ITEM_qdmJOBPassword, 18, FieldForm::Text},
    {JOB_FIELD_USER_ID, 0x8, ITEM_qdmUserID, 18, FieldForm::Text},
    {JOB_FIELD_DOCUMENT_NAME, 0x10, ITEM_qdmDocumentName, 34, FieldForm::Text},
    {JOB_FIELD_TEL_NO, 0x20, ITEM_qdmTelNo, 130, FieldForm::Text},
    {JOB_FIELD_TEL_LINE, 0x40, ITEM_qdmTelLine, 32, FieldForm::DecimalNumber},
    {JOB_FIELD_STORED_PASSWORD, 0x80, ITEM_qdmStoredPassword, 18, FieldForm::Text},
    {JOB_FIELD_PRINTER_LANGUAGE, 0x100, 0, 32, FieldForm::PrinterLanguage},
    {JOB_FIELD_DRIVER_VERSION, 0x200, ITEM_wdmDriverVersion, 32, FieldForm::DriverVersion},
    {JOB_FIELD_UI_LANGUAGE, 0x400, ITEM_qdmLanguageID, 4, FieldForm::LanguageId},
    {JOB_FIELD_AUTH_USER_NAME, 0x800, ITEM_wdmAuthenticationUserName, 258, FieldForm::Text},
    {JOB_FIELD_AUTH_PASSWORD, 0x1000, ITEM_wdmAuthenticationPassword, 386, FieldForm::Text},
    {JOB_FIELD_AUTH_NETWORK_KEY, 0x2000, ITEM_wdmAuthenticationNetworkKey, 66, FieldForm::Text},
};
static_assert(std::size(kJobFields) == 14);

// The largest buffer of the table, in WCHARs.
constexpr size_t FIELD_BUFFER_CCH = 386 / sizeof(WCHAR);

const JobFieldRow* find_field(uint32_t field) {
    for (const JobFieldRow& row : kJobFields)
        if (row.field == field) return &row;
    return nullptr;
}

bool is_readable(const JobFieldRow* row) {
    return row != nullptr && (row->form == FieldForm::Text || row->form == FieldForm::DecimalNumber);
}

// The direct read's destination sizes (bytes) of fields 1-11.
const DWORD kDirectSizes[] = {18, 34, 18, 18, 34, 130, 18, 18, 258, 386, 66};

// ---------------------------------------------------------------- per-context records

struct RecordSlot {
    const DriverContext* ctx;
    const ContextWorkArea* work;  // tells a record of a freed context from one of a new context at its address
    JobControlModule rec;
};

std::mutex g_slotsLock;
// Never destroyed: at process exit a library's unload destructor runs after
// the static objects are gone and still releases parked contexts' records
// through it. It lives in static storage and gives its memory back at detach
// (StgReleaseJobControlTable).
std::vector<RecordSlot*>& slot_table() {
    alignas(std::vector<RecordSlot*>) static unsigned char storage[sizeof(std::vector<RecordSlot*>)];
    static auto* table = new (storage) std::vector<RecordSlot*>();
    return *table;
}

// Closes, disposes and frees whatever a record holds, calling into the module.
void tear_down(JobControlModule* rec) {
    if (rec->connection != 0 && rec->iface != nullptr && rec->iface->pfnClose != nullptr)
        rec->iface->pfnClose(rec->connection);
    rec->connection = 0;
    StgUnloadJobControlModule(rec, nullptr);
}

template <typename Fn>
Fn export_of(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The loader's error, never 0.
DWORD last_error_or(DWORD fallback) {
    DWORD error = GetLastError();
    return error != 0 ? error : fallback;
}

// Asks the versions of kJobControlVersions in order; answers 0 with
// *outInterface set, or the last refusal (ERROR_NOT_SUPPORTED for an
// interface handed out as null). *outVersion := the version asked last.
DWORD negotiate(JobGetInterfaceFn getInterface, JobControlInterface** outInterface, uint16_t* outVersion) {
    DWORD rc = ERROR_NOT_SUPPORTED;
    for (const uint16_t* v = kJobControlVersions; *v != 0; ++v) {
        *outVersion = *v;
        JobControlInterface* iface = nullptr;
        rc = getInterface(*v, &iface);
        if (rc == 0 && iface != nullptr) {
            *outInterface = iface;
            return 0;
        }
        if (rc == 0) rc = ERROR_NOT_SUPPORTED;
    }
    return rc;
}

// A module's value of a field: the size first (answers false for an error,
// for no value and for a size above JOB_VALUE_MAX_BYTES), then the value
// into a zeroed block of at least cbAtLeast bytes and a terminator. *outRc
// is the module's (or this code's) result.
bool fetch_value(const JobControlInterface* iface, uint64_t connection, uint32_t field, DWORD valueType,
                 DWORD cbAtLeast, std::vector<uint8_t>* block, DWORD* cbValue, DWORD* outRc) {
    if (iface->pfnGetValue == nullptr) {
        *outRc = ERROR_PROC_NOT_FOUND;
        return false;
    }
    DWORD needed = 0;
    DWORD rc = iface->pfnGetValue(connection, field, valueType, nullptr, 0, &needed);
    *outRc = rc;
    if ((rc != 0 && rc != JOB_RESULT_SIZE_ONLY) || needed == 0) return false;
    if (needed > JOB_VALUE_MAX_BYTES) {
        *outRc = ERROR_INVALID_DATA;
        return false;
    }
    try {
        block->assign(std::max(needed, cbAtLeast) + sizeof(WCHAR), 0);
    } catch (const std::bad_alloc&) {
        *outRc = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    DWORD returned = needed;
    rc = iface->pfnGetValue(connection, field, valueType, block->data(), needed, &returned);
    *outRc = rc;
    *cbValue = needed;
    return rc == 0;
}

// Copies a text block into a buffer of cbBuffer bytes, cut there with a
// terminator in the buffer's last character.
// The buffer may be a caller's, at any alignment: bytes only.
void copy_text_cut(void* buffer, DWORD cbBuffer, const std::vector<uint8_t>& block) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::memcpy(bytes, block.data(), std::min<size_t>(cbBuffer, block.size()));
    std::memset(bytes + (cbBuffer / sizeof(WCHAR) - 1) * sizeof(WCHAR), 0, sizeof(WCHAR));
}

// Decimal digits with optional blanks around them, within 0..max.
bool parse_decimal(const WCHAR* text, uint32_t max, uint32_t* out) {
    while (*text == TEXT(' ')) ++text;
    uint64_t value = 0;
    int digits = 0;
    for (; *text >= TEXT('0') && *text <= TEXT('9'); ++text, ++digits) {
        value = value * 10 + static_cast<uint64_t>(*text - TEXT('0'));
        if (value > max) return false;
    }
    while (*text == TEXT(' ')) ++text;
    if (digits == 0 || *text != 0) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

// The largest number an item of this width holds.
uint32_t item_max(const ItemRecord* item) {
    switch (ItemTypeWidth(item->type)) {
    case 1: return 0xFF;
    case 2: return 0xFFFF;
    default: return 0xFFFFFFFF;
    }
}

// Steps of an operation, walked in the order of the bits.
enum OpStep : uint32_t {
    STEP_OPEN = 0x1,       // load the module and open the connection
    STEP_NEED_OPEN = 0x2,  // nothing to do without an open connection
    STEP_READ = 0x4,       // read the fields
    STEP_WRITE = 0x8,      // write the fields
    STEP_CLEAR = 0x10,     // clear and write the fields
    STEP_ALL_FIELDS = 0x20,// every field, whatever the mask
    STEP_CLOSE = 0x40,     // close the connection and unload the module
    STEP_RESET = 0x80,     // items 716 and 719 := 0
};
struct OperationRow {
    uint32_t operation;
    uint32_t steps;
};
const OperationRow kOperations[] = {
    {JOB_OP_READ, STEP_NEED_OPEN | STEP_READ},
    {JOB_OP_WRITE, STEP_NEED_OPEN | STEP_WRITE},
    {JOB_OP_CLEAR, STEP_NEED_OPEN | STEP_CLEAR},
    {JOB_OP_OPEN, STEP_OPEN},
    {JOB_OP_OPEN_READ_ALL, STEP_OPEN | STEP_READ | STEP_ALL_FIELDS | STEP_RESET},
    {JOB_OP_CLOSE, STEP_CLOSE},
    {JOB_OP_CLOSE_2, STEP_CLOSE},
    {JOB_OP_RESET_USER_CODE, STEP_RESET},
    {JOB_OP_READ_ONCE, STEP_OPEN | STEP_READ | STEP_CLOSE | STEP_RESET},
    {JOB_OP_WRITE_ONCE, STEP_OPEN | STEP_WRITE | STEP_CLOSE},
};

void reset_user_code_items(DriverContext* ctx) {
    OptSetItemValue(ctx, ITEM_qdmUserCodeGet, 0);
    OptSetItemValue(ctx, ITEM_qdmUserCodeDLL, 0);
}

}  // namespace

// ---------------------------------------------------------------- records

JobControlModule* StgGetJobControlModule(const DriverContext* ctx) {
    if (ctx == nullptr) return nullptr;
    RecordSlot* stale = nullptr;
    JobControlModule* found = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_slotsLock);
        for (size_t i = 0; i < slot_table().size(); ++i) {
            if (slot_table()[i]->ctx != ctx) continue;
            if (slot_table()[i]->work == ctx->work) return &slot_table()[i]->rec;
            stale = slot_table()[i];  // a freed context's record: a new context took its address
            slot_table().erase(slot_table().begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        auto* slot = new (std::nothrow) RecordSlot{ctx, ctx->work, {}};
        if (slot != nullptr) {
            try {
                slot_table().push_back(slot);
                found = &slot->rec;
            } catch (const std::bad_alloc&) {
                delete slot;
            }
        }
    }
    if (stale != nullptr) {
        tear_down(&stale->rec);
        delete stale;
    }
    return found;
}

BOOL StgReleaseJobControl(const DriverContext* ctx) {
    RecordSlot* slot = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_slotsLock);
        for (size_t i = 0; i < slot_table().size(); ++i) {
            if (slot_table()[i]->ctx != ctx) continue;
            slot = slot_table()[i];
            slot_table().erase(slot_table().begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (slot != nullptr) {
        tear_down(&slot->rec);
        delete slot;
    }
    return TRUE;
}

// ---------------------------------------------------------------- module and connection

DWORD StgLoadJobControlModule(JobControlModule* rec, DriverContext* ctx) {
    if (rec == nullptr) return ERROR_INVALID_PARAMETER;
    if (rec->module != nullptr && rec->iface != nullptr) return 0;
    if (rec->module == nullptr) {
        *rec = JobControlModule{};
        const WCHAR* path = OptGetDriverFilePath(ctx, JOB_CONTROL_MODULE_NAME);
        if (path[0] == 0) return ERROR_PATH_NOT_FOUND;
        SetLastError(0);
        rec->module = LoadLibraryW(path);
        if (rec->module == nullptr) return last_error_or(ERROR_MOD_NOT_FOUND);
    }
    SetLastError(0);
    rec->pfnGetInterface = export_of<JobGetInterfaceFn>(rec->module, JOB_CONTROL_GET_INTERFACE_EXPORT);
    rec->pfnDisposeInterface = export_of<JobDisposeInterfaceFn>(rec->module, JOB_CONTROL_DISPOSE_INTERFACE_EXPORT);
    DWORD rc = 0;
    if (rec->pfnGetInterface == nullptr || rec->pfnDisposeInterface == nullptr)
        rc = last_error_or(ERROR_PROC_NOT_FOUND);
    else
        rc = negotiate(rec->pfnGetInterface, &rec->iface, &rec->version);
    if (rc != 0) StgUnloadJobControlModule(rec, ctx);
    return rc;
}

DWORD StgUnloadJobControlModule(JobControlModule* rec, DriverContext* ctx) {
    (void)ctx;
    if (rec == nullptr) return 0;
    if (rec->pfnGetInterface != nullptr && rec->pfnDisposeInterface != nullptr && rec->iface != nullptr)
        rec->pfnDisposeInterface(rec->iface);
    rec->pfnGetInterface = nullptr;
    rec->pfnDisposeInterface = nullptr;
    rec->iface = nullptr;
    if (rec->module != nullptr) FreeLibrary(rec->module);
    rec->module = nullptr;
    return 0;
}

DWORD StgOpenJobControlConnection(DriverContext* ctx) {
    JobControlModule* rec = StgGetJobControlModule(ctx);
    if (rec == nullptr) return ctx == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY;
    if (rec->connection != 0) return 0;
    if (rec->iface == nullptr) return ERROR_INVALID_HANDLE;
    if (rec->iface->pfnOpen == nullptr) return ERROR_PROC_NOT_FOUND;
    uint64_t connection = 0;
    DWORD rc = rec->iface->pfnOpen(OptGetPrinterName(ctx), &connection);
    if (rc != 0) return rc;
    if (connection == 0) return ERROR_INVALID_HANDLE;
    rec->connection = connection;
    return 0;
}

DWORD StgCloseJobControlConnection(DriverContext* ctx) {
    JobControlModule* rec = StgGetJobControlModule(ctx);
    if (rec == nullptr || rec->connection == 0) return 0;
    DWORD rc = 0;
    if (rec->iface != nullptr && rec->iface->pfnClose != nullptr) rc = rec->iface->pfnClose(rec->connection);
    rec->connection = 0;
    return rc;
}

// ---------------------------------------------------------------- fields

DWORD StgReadJobField(DriverContext* ctx, uint32_t field) {
    JobControlModule* rec = StgGetJobControlModule(ctx);
    if (rec == nullptr || rec->connection == 0 || rec->iface == nullptr) return 0;
    const JobFieldRow* row = find_field(field);
    if (!is_readable(row)) return JOB_RESULT_SIZE_ONLY;
    const JobControlInterface* iface = rec->iface;
    if (iface->pfnQueryField == nullptr) return ERROR_PROC_NOT_FOUND;
    DWORD flags = 0;
    DWORD rc = iface->pfnQueryField(rec->connection, field, &flags);
    if (rc != 0) return rc;
    if ((flags & JOB_FIELD_AVAILABLE) == 0) return 0;

    std::vector<uint8_t> block;
    DWORD cbValue = 0;
    if (!fetch_value(iface, rec->connection, field, JOB_VALUE_TEXT, row->cbBuffer, &block, &cbValue, &rc)) return rc;
    WCHAR buffer[FIELD_BUFFER_CCH + 1] = {};
    copy_text_cut(buffer, row->cbBuffer, block);
    if (buffer[0] == 0) return 0;
    ItemRecord* item = OptFindItem(ctx, row->item);
    if (item == nullptr) return 0;
    if (row->form == FieldForm::DecimalNumber) {
        uint32_t number = 0;
        if (parse_decimal(buffer, item_max(item), &number)) OptWriteItem(ctx, item, number);
    } else {
        OptSetItemText(ctx, item, buffer);
    }
    return 0;
}

DWORD StgWriteJobField(DriverContext* ctx, uint32_t field, uint32_t mode) {
    JobControlModule* rec = StgGetJobControlModule(ctx);
    if (rec == nullptr || rec->connection == 0 || rec->iface == nullptr) return 0;
    const JobFieldRow* row = find_field(field);
    if (row == nullptr) return JOB_RESULT_SIZE_ONLY;
    const JobControlInterface* iface = rec->iface;
    if (iface->pfnSetValue == nullptr) return ERROR_PROC_NOT_FOUND;
    ItemRecord* item = row->item != 0 ? OptFindItem(ctx, row->item) : nullptr;

    WCHAR buffer[FIELD_BUFFER_CCH + 1] = {};
    if (mode == JOB_OP_CLEAR) {
        if (row->form == FieldForm::Text && item != nullptr) OptSetItemText(ctx, item, TEXT(""));
        if (row->form == FieldForm::DecimalNumber && item != nullptr)
            OptWriteItem(ctx, item, MdlGetFeatureDefault(row->item, ctx));
    }
    if ((field == JOB_FIELD_AUTH_USER_NAME || field == JOB_FIELD_AUTH_PASSWORD) &&
        rec->version >= JOB_CONTROL_VERSION &&
        (StgReadJobControlFlags(iface, rec->connection) & JOB_FLAG_KEEP_CREDENTIALS) != 0)
        return 0;

    const size_t cch = row->cbBuffer / sizeof(WCHAR);
    switch (row->form) {
    case FieldForm::Text:
        if (item != nullptr) OptGetItemText(ctx, item, buffer);
        break;
    case FieldForm::DecimalNumber:
        wsprintfW(buffer, TEXT("%u"), item != nullptr ? OptValueAsU32(OptReadItem(ctx, item)) : 0u);
        break;
    case FieldForm::PrinterLanguage:
        lstrcpynW(buffer, TEXT("QUMA"), static_cast<int>(cch));
        break;
    case FieldForm::DriverVersion: {
        if (item != nullptr) OptGetItemText(ctx, item, buffer);
        ModuleEventText event{buffer, static_cast<uint32_t>(cch)};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_ADJUST_JOB_TEXT, &event);
        break;
    }
    case FieldForm::LanguageId: {
        uint16_t sub = 0;
        uint8_t primary = OptLanguageIndexToLangId(static_cast<uint16_t>(OptGetItemValue(ctx, row->item, nullptr)), &sub);
        DWORD langId = static_cast<DWORD>(primary) | (static_cast<DWORD>(sub) << 10);
        return iface->pfnSetValue(rec->connection, field, JOB_VALUE_NUMBER, &langId, sizeof langId);
    }
    }
    buffer[cch - 1] = 0;
    return iface->pfnSetValue(rec->connection, field, JOB_VALUE_TEXT, buffer, row->cbBuffer);
}

// ---------------------------------------------------------------- operations

DWORD StgJobControlDispatch(DriverContext* ctx, uint32_t operation, uint32_t fieldMask) {
    if (ctx == nullptr || ctx->work == nullptr) return ERROR_INVALID_PARAMETER;
    uint32_t steps = 0;
    for (const OperationRow& row : kOperations)
        if (row.operation == operation) steps = row.steps;
    if (steps == 0) return 0;
    JobControlModule* rec = StgGetJobControlModule(ctx);
    if (rec == nullptr) return ERROR_NOT_ENOUGH_MEMORY;

    if (steps & STEP_OPEN) {
        DWORD rc = StgLoadJobControlModule(rec, ctx);
        if (rc != 0) return rc;
        rc = StgOpenJobControlConnection(ctx);
        if (rc != 0) {
            StgUnloadJobControlModule(rec, ctx);
            if ((steps & STEP_CLOSE) && (steps & STEP_RESET)) reset_user_code_items(ctx);
            return rc;
        }
    }
    if ((steps & STEP_NEED_OPEN) && rec->connection == 0) return 0;
    uint32_t mask = (steps & STEP_ALL_FIELDS) ? JOB_FIELD_MASK_ALL : fieldMask;
    for (const JobFieldRow& row : kJobFields) {
        if ((mask & row.maskBit) == 0) continue;
        if (steps & STEP_READ) StgReadJobField(ctx, row.field);
        if (steps & STEP_WRITE) StgWriteJobField(ctx, row.field, JOB_OP_WRITE);
        if (steps & STEP_CLEAR) StgWriteJobField(ctx, row.field, JOB_OP_CLEAR);
    }
    if (steps & STEP_CLOSE) {
        StgCloseJobControlConnection(ctx);
        StgUnloadJobControlModule(rec, ctx);
    }
    if (steps & STEP_RESET) reset_user_code_items(ctx);
    return 0;
}

DWORD StgReadJobFields(DriverContext* ctx, uint32_t fieldMask) {
    return StgJobControlDispatch(ctx, JOB_OP_READ_ONCE, fieldMask);
}

DWORD StgWriteJobFields(DriverContext* ctx, uint32_t fieldMask) {
    return StgJobControlDispatch(ctx, JOB_OP_WRITE_ONCE, fieldMask);
}

// ---------------------------------------------------------------- the read without a context

DWORD StgJobFieldDirectSize(uint32_t field) {
    if (field >= 1 && field <= std::size(kDirectSizes)) return kDirectSizes[field - 1];
    return 2;
}

BYTE* StgGetPrinterInfoJob(HANDLE printer, DWORD level) { return StgGetPrinterInfo(printer, level); }

BOOL StgReadJobControlFieldDirect(HANDLE printer, uint32_t field, DWORD valueType, void* destination) {
    if (destination == nullptr) return FALSE;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfoJob(printer, 2));
    if (info == nullptr) return FALSE;
    BOOL answer = FALSE;
    WCHAR path[MAX_PATH];
    HMODULE module = nullptr;
    JobDisposeInterfaceFn dispose = nullptr;
    JobControlInterface* iface = nullptr;
    uint64_t connection = 0;

    if (info->pPrinterName == nullptr || !OptGetDriverDirectoryOf(printer, path, nullptr) ||
        lstrlenW(path) + lstrlenW(JOB_CONTROL_MODULE_NAME) >= MAX_PATH)
        goto done;
    lstrcatW(path, JOB_CONTROL_MODULE_NAME);
    module = LoadLibraryW(path);
    if (module == nullptr) goto done;
    {
        auto getInterface = export_of<JobGetInterfaceFn>(module, JOB_CONTROL_GET_INTERFACE_EXPORT);
        dispose = export_of<JobDisposeInterfaceFn>(module, JOB_CONTROL_DISPOSE_INTERFACE_EXPORT);
        uint16_t version = 0;
        if (getInterface == nullptr || dispose == nullptr || negotiate(getInterface, &iface, &version) != 0) goto done;
    }
    if (iface->pfnOpen == nullptr || iface->pfnOpen(info->pPrinterName, &connection) != 0 || connection == 0) {
        connection = 0;
        goto done;
    }
    {
        const DWORD cbDest = StgJobFieldDirectSize(field);
        std::vector<uint8_t> block;
        DWORD cbValue = 0;
        DWORD rc = 0;
        if (fetch_value(iface, connection, field, valueType, cbDest, &block, &cbValue, &rc)) {
            if (valueType == JOB_VALUE_TEXT)
                copy_text_cut(destination, cbDest, block);
            else
                std::memcpy(destination, block.data(), std::min(cbValue, cbDest));
            answer = TRUE;
        }
    }

done:
    if (connection != 0 && iface->pfnClose != nullptr) iface->pfnClose(connection);
    if (iface != nullptr) dispose(iface);
    if (module != nullptr) FreeLibrary(module);
    GlobalFree(info);
    return answer;
}

void StgReleaseJobControlTable() {
    std::lock_guard<std::mutex> hold(g_slotsLock);
    if (slot_table().empty()) std::vector<RecordSlot*>().swap(slot_table());
}
