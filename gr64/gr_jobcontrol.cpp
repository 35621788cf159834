// The job-control binding of a print job: at each document start the
// maker's job-control module (JOB_CONTROL_MODULE_NAME of the printer's
// driver directory) is loaded, asked for its interface (version 517) and
// its text encoder (version 642), a job handle is opened for the printer,
// the job fields of the mask are read into the settings context's items
// (the authentication password through the encoder, twice), and everything
// is disposed of and unloaded again.
//
// The module is outside input: each slot is checked before it is called,
// every size it answers is bounded (JOB_VALUE_MAX_BYTES), every text it
// hands back is cut to its buffer with a terminator, and an encoding that
// does not fit its item counts as a failed one. Reads the printer's
// PRINTER_INFO_2, its job, the printer data "AuthenticationSecureMode";
// writes the items of the field table. No lock; nothing stays loaded.

#include <cstring>
#include <iterator>

#include "gr_private.h"
#include "model/mdl_build.h"
#include "settings/settings.h"
#include "settings/stg_job_control.h"
#include "settings/stg_plugins.h"

namespace {

// The mask GrPassJobItems reads: fields 1-5, 8, 9, 10 and 11.
constexpr uint32_t GR_JOB_FIELD_MASK = 0x389F;
constexpr DWORD ENCODER_INTERFACE_VERSION = 642;
constexpr DWORD ENCODER_PARAMETER_CREDENTIALS = 256;
constexpr DWORD ENCODER_MODE_SECURE = 2;
constexpr DWORD ENCODER_MODE_PLAIN = 4;
constexpr DWORD ENCODER_MODE_SECOND_PASS = 1;
constexpr DWORD GR_JOB_ERROR = static_cast<DWORD>(-1);
// Work buffers of the encoding, in bytes.
constexpr DWORD ENCODE_WORK_BYTES = 512;
// The bytes of the encoded password: at most 192 characters and a NUL.
constexpr DWORD ENCODED_PASSWORD_BYTES = 257;
constexpr DWORD ENCODED_PASSWORD_MAX_CHARS = 192;
// The longest user name the gate takes from GetUserNameW.
constexpr DWORD USER_NAME_CCH = 257;
// The largest read size of the field table (field 10), in bytes.
constexpr DWORD LARGEST_READ_BYTES = 386;

// The exports as this binding calls them: the encoder interface is asked
// for with a third argument 0 and disposed of with two more 0 arguments.
typedef DWORD (*GrGetInterfaceFn)(DWORD version, void** outInterface, DWORD reserved);
typedef DWORD (*GrDisposeInterfaceFn)(void* iface, DWORD reserved1, DWORD reserved2);

// The fields read, in the order of the core's field table; read size in
// bytes (UTF-16 with its terminator), the item that receives the value.
struct GrJobField {
    uint32_t field;
    uint32_t maskBit;
    DWORD readSize;
    uint16_t item;
};
const GrJobField kJobFields[] = {
    {JOB_FIELD_USER_CODE, 0x1, 18, ITEM_qdmUserCode},
    {JOB_FIELD_OWNER_NAME, 0x2, 34, ITEM_qdmOwnerName},
    {JOB_FIELD_JOB_PASSWORD, 0x4, 18, ITEM_qdmJOBPassword},
    {JOB_FIELD_USER_ID, 0x8, 18, ITEM_qdmUserID},
    {JOB_FIELD_DOCUMENT_NAME, 0x10, 34, ITEM_qdmDocumentName},
    {JOB_FIELD_STORED_PASSWORD, 0x80, 18, ITEM_qdmStoredPassword},
    {JOB_FIELD_AUTH_USER_NAME, 0x800, 258, ITEM_wdmAuthenticationUserName},
    {JOB_FIELD_AUTH_PASSWORD, 0x1000, 386, ITEM_wdmAuthenticationPassword},
    {JOB_FIELD_AUTH_NETWORK_KEY, 0x2000, 66, ITEM_wdmAuthenticationNetworkKey},
};

template <typename Fn>
Fn export_of(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The user that gates the job handle: the job's user unless it is
// "UNKNOWN", else the calling user. False when there is none.
bool job_has_user(HANDLE printer, DWORD jobId) {
    DWORD needed = 0;
    GetJobW(printer, jobId, 1, nullptr, 0, &needed);
    if (needed >= sizeof(JOB_INFO_1W) && needed <= JOB_VALUE_MAX_BYTES) {
        auto* block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, needed));
        bool found = false;
        if (block != nullptr && GetJobW(printer, jobId, 1, block, needed, &needed)) {
            JOB_INFO_1W info;
            std::memcpy(&info, block, sizeof info);
            found = info.pUserName != nullptr && info.pUserName[0] != 0 && lstrcmpW(info.pUserName, TEXT("UNKNOWN")) != 0;
        }
        if (block != nullptr) GlobalFree(block);
        if (found) return true;
    }
    WCHAR name[USER_NAME_CCH] = {};
    DWORD cch = USER_NAME_CCH;
    return GetUserNameW(name, &cch) && name[0] != 0;
}

// A zeroed block of bytes + a terminator, or null (sizes above
// JOB_VALUE_MAX_BYTES are refused).
uint8_t* value_block(DWORD bytes) {
    if (bytes > JOB_VALUE_MAX_BYTES) return nullptr;
    return static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes + sizeof(WCHAR)));
}

// The job's interfaces and module, released together.
struct JobControlRun {
    HMODULE module = nullptr;
    GrGetInterfaceFn getInterface = nullptr;
    GrDisposeInterfaceFn disposeInterface = nullptr;
    JobControlInterface* iface = nullptr;
    JobTextEncoderInterface* encoder = nullptr;
};

void release_run(JobControlRun* run) {
    if (run->disposeInterface != nullptr) {
        if (run->iface != nullptr) run->disposeInterface(run->iface, 0, 0);
        if (run->encoder != nullptr) run->disposeInterface(run->encoder, 0, 0);
    }
    run->iface = nullptr;
    run->encoder = nullptr;
    if (run->module != nullptr) FreeLibrary(run->module);
    run->module = nullptr;
}

// Steps 2 and 3: the module, its exports, the interface and the encoder.
bool load_run(HANDLE printer, JobControlRun* run) {
    WCHAR path[MAX_PATH] = {};
    if (!OptGetDriverDirectoryOf(printer, path, nullptr) ||
        lstrlenW(path) + lstrlenW(JOB_CONTROL_MODULE_NAME) >= MAX_PATH)
        return false;
    lstrcatW(path, JOB_CONTROL_MODULE_NAME);
    run->module = LoadLibraryW(path);
    if (run->module == nullptr) return false;
    run->getInterface = export_of<GrGetInterfaceFn>(run->module, JOB_CONTROL_GET_INTERFACE_EXPORT);
    run->disposeInterface = export_of<GrDisposeInterfaceFn>(run->module, JOB_CONTROL_DISPOSE_INTERFACE_EXPORT);
    if (run->getInterface == nullptr || run->disposeInterface == nullptr) return false;
    static const uint16_t kVersions[] = {JOB_CONTROL_VERSION, 0};
    for (const uint16_t* v = kVersions; *v != 0 && run->iface == nullptr; ++v) {
        void* table = nullptr;
        if (run->getInterface(*v, &table, 0) == 0) run->iface = static_cast<JobControlInterface*>(table);
    }
    if (run->iface == nullptr) return false;
    void* encoder = nullptr;
    if (run->getInterface(ENCODER_INTERFACE_VERSION, &encoder, 0) == 0)
        run->encoder = static_cast<JobTextEncoderInterface*>(encoder);
    return true;
}

// The item of a field receives a text (the item takes its width in bytes;
// the buffer holds at least that many).
void store_text(DriverContext* ctx, uint16_t itemId, const char* text) {
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (item != nullptr) OptWriteItem(ctx, item, OptBytesAsValue(text));
}

}  // namespace

BOOL GrPassJobItems(DriverContext* ctx, HANDLE printer, DWORD jobId) {
    GrRunJobControl(ctx, printer, jobId, GR_JOB_FIELD_MASK);
    return 1;
}

BOOL GrRunJobControl(DriverContext* ctx, HANDLE printer, DWORD jobId, uint32_t fieldMask) {
    if (ctx == nullptr) return 0;
    BYTE* infoBlock = StgGetPrinterInfoJob(printer, 2);
    if (infoBlock == nullptr) return 0;
    PRINTER_INFO_2W info;
    std::memcpy(&info, infoBlock, sizeof info);
    BOOL result = 0;
    JobControlRun run;
    uint64_t job = 0;
    const JobControlInterface* jc = nullptr;
    bool restricted = false;
    bool userNameStored = false;

    if (!load_run(printer, &run)) goto done;
    jc = run.iface;
    if (!job_has_user(printer, jobId)) goto done;
    if (jc->pfnOpen == nullptr || info.pPrinterName == nullptr || jc->pfnOpen(info.pPrinterName, &job) != 0 || job == 0)
        goto done;

    if (OptGetItemValue(ctx, ITEM_qdmPrnFuncAuthenticationMode, nullptr) != 0) {
        restricted = (StgReadJobControlFlags(jc, job) & JOB_FLAG_KEEP_CREDENTIALS) != 0;
        if (restricted) StgJobControlSetMode(jc, job, 2, 0);
    }
    for (const GrJobField& row : kJobFields) {
        if ((fieldMask & row.maskBit) == 0) continue;
        const bool credential = row.field == JOB_FIELD_AUTH_USER_NAME || row.field == JOB_FIELD_AUTH_PASSWORD;
        if (restricted && credential) {
            GrClearJobField(ctx, row.field);
            if (row.field == JOB_FIELD_AUTH_PASSWORD && !userNameStored) continue;
        }
        char text[LARGEST_READ_BYTES / 2 + 1] = {};
        DWORD needed = 0;
        if (!GrReadJobControlItem(JOB_CONTROL_VERSION, jc, job, row.field, JOB_VALUE_TEXT, row.readSize, text, &needed))
            continue;
        if (restricted && credential &&
            (!GrCheckValueString(text, row.field) || static_cast<int64_t>(needed) - 2 > 257)) {
            if (row.field == JOB_FIELD_AUTH_PASSWORD) GrClearJobField(ctx, JOB_FIELD_AUTH_USER_NAME);
            continue;
        }
        if (row.field == JOB_FIELD_AUTH_PASSWORD) {
            char encoded[ENCODED_PASSWORD_BYTES] = {};
            if (GrEncodeJobText(printer, encoded, run.encoder, jc, job) != 0) encoded[0] = 0;
            store_text(ctx, row.item, encoded);
            continue;
        }
        store_text(ctx, row.item, text);
        if (row.field == JOB_FIELD_AUTH_USER_NAME && restricted) userNameStored = true;
    }
    if (restricted) StgJobControlSetMode(jc, job, 0, 2);
    result = 1;
    if (jc->pfnClose != nullptr) jc->pfnClose(job);

done:
    release_run(&run);
    GlobalFree(infoBlock);
    return result;
}

BOOL GrReadJobControlItem(uint16_t version, const JobControlInterface* jc, uint64_t job, uint32_t field,
                          DWORD valueType, DWORD readSize, char* outText, DWORD* outNeeded) {
    (void)version;
    if (outNeeded != nullptr) *outNeeded = 0;
    if (jc == nullptr || jc->pfnGetValue == nullptr || outText == nullptr || readSize < sizeof(WCHAR) ||
        readSize > LARGEST_READ_BYTES)
        return FALSE;
    DWORD needed = 0;
    const DWORD rc = jc->pfnGetValue(job, field, valueType, nullptr, 0, &needed);
    if (rc == JOB_RESULT_NO_VALUE || needed == 0) return FALSE;
    if (outNeeded != nullptr) *outNeeded = needed;
    WCHAR work[LARGEST_READ_BYTES / 2] = {};
    uint8_t* separate = nullptr;
    if (needed > readSize) {
        separate = value_block(needed);
        if (separate == nullptr) return FALSE;
    }
    DWORD got = needed;
    const DWORD rc2 = jc->pfnGetValue(job, field, valueType, separate != nullptr ? static_cast<void*>(separate) : static_cast<void*>(work),
                                      separate != nullptr ? needed : readSize, &got);
    if (separate != nullptr) {
        if (rc2 == 0) std::memcpy(work, separate, readSize);
        GlobalFree(separate);
    }
    // A failed second read means no value.
    if (rc2 != 0) return FALSE;
    work[readSize / sizeof(WCHAR) - 1] = 0;
    MdlWideToAnsi(outText, work, static_cast<int>(readSize / 2));
    return TRUE;
}

DWORD GrGetJobControlString(const JobControlInterface* jc, uint32_t field, DWORD cbBuffer, WCHAR* out, uint64_t job) {
    if (out == nullptr || cbBuffer < sizeof(WCHAR)) return GR_JOB_ERROR;
    std::memset(out, 0, cbBuffer / sizeof(WCHAR) * sizeof(WCHAR));
    if (jc == nullptr || jc->pfnQueryField == nullptr || jc->pfnGetValue == nullptr) return ERROR_PROC_NOT_FOUND;
    DWORD flags = 0;
    DWORD rc = jc->pfnQueryField(job, field, &flags);
    if (rc != 0) return rc;
    if ((flags & JOB_FIELD_AVAILABLE) == 0) return GR_JOB_ERROR;
    DWORD needed = 0;
    rc = jc->pfnGetValue(job, field, JOB_VALUE_TEXT, nullptr, 0, &needed);
    if ((rc != 0 && rc != JOB_RESULT_SIZE_ONLY) || needed == 0) return GR_JOB_ERROR;
    const DWORD cch = cbBuffer / sizeof(WCHAR);
    if (needed > cch * sizeof(WCHAR)) {
        uint8_t* block = value_block(needed);
        if (block == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
        DWORD got = needed;
        rc = jc->pfnGetValue(job, field, JOB_VALUE_TEXT, block, needed, &got);
        if (rc == 0) std::memcpy(out, block, cch * sizeof(WCHAR));
        GlobalFree(block);
    } else {
        DWORD got = needed;
        rc = jc->pfnGetValue(job, field, JOB_VALUE_TEXT, out, needed, &got);
    }
    out[cch - 1] = 0;
    if (rc != 0) std::memset(out, 0, cch * sizeof(WCHAR));
    return rc;
}

BOOL GrIsAuthenticationSecure(HANDLE printer) {
    DWORD type = 0, needed = 0;
    uint8_t value[4] = {};
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(TEXT("AuthenticationSecureMode")), &type, value, sizeof value,
                        &needed) != ERROR_SUCCESS ||
        needed != sizeof value)
        return FALSE;
    return value[0] & 1;
}

DWORD GrSetEncoderParameters(DWORD mode, const JobTextEncoderInterface* encoder, const JobControlInterface* jc,
                             HANDLE encoderHandle, uint64_t job) {
    if (mode != ENCODER_MODE_SECURE) return 0;
    WCHAR name[129] = {};
    WCHAR key[129] = {};
    DWORD rc = GrGetJobControlString(jc, JOB_FIELD_AUTH_USER_NAME, sizeof name, name, job);
    const DWORD rcKey = GrGetJobControlString(jc, JOB_FIELD_AUTH_NETWORK_KEY, sizeof key, key, job);
    if (rc == 0) rc = rcKey;
    if (rc != 0) return rc;
    if (encoder->pfnSetParameter == nullptr) return ERROR_PROC_NOT_FOUND;
    const WCHAR* credentials[2] = {name, key};
    static_assert(sizeof credentials == 16);
    return encoder->pfnSetParameter(encoderHandle, ENCODER_PARAMETER_CREDENTIALS, credentials, sizeof credentials);
}

int32_t GrRunEncoder(const JobTextEncoderInterface* encoder, HANDLE encoderHandle, const uint8_t* input,
                     DWORD inputLength, uint8_t* output, DWORD outputCapacity) {
    if (encoder == nullptr || encoder->pfnEncode == nullptr || output == nullptr || outputCapacity == 0) return -1;
    DWORD needed = 0;
    encoder->pfnEncode(encoderHandle, input, inputLength, nullptr, 0, &needed);
    if (needed == 0) return -1;
    uint8_t* block = value_block(needed + 1);
    if (block == nullptr) return -1;
    DWORD written = 0;
    const DWORD rc = encoder->pfnEncode(encoderHandle, input, inputLength, block, needed + 1, &written);
    // The written length must lie within the encoder's buffer and leave
    // room for the terminator of the output; anything longer is a failure,
    // never a cut encoding.
    int32_t result = -1;
    if (rc == 0 && written <= needed + 1 && written < outputCapacity) {
        std::memcpy(output, block, written);
        output[written] = 0;
        result = static_cast<int32_t>(written);
    }
    GlobalFree(block);
    return result;
}

DWORD GrEncodeJobText(HANDLE printer, char* outText, const JobTextEncoderInterface* encoder,
                      const JobControlInterface* jc, uint64_t job) {
    if (outText == nullptr) return GR_JOB_ERROR;
    outText[0] = 0;
    if (encoder == nullptr || encoder->pfnOpen == nullptr || encoder->pfnClose == nullptr) return GR_JOB_ERROR;
    uint8_t first[ENCODE_WORK_BYTES] = {};
    uint8_t second[ENCODE_WORK_BYTES] = {};
    const DWORD mode = GrIsAuthenticationSecure(printer) ? ENCODER_MODE_SECURE : ENCODER_MODE_PLAIN;
    HANDLE handle = nullptr;
    DWORD rc = encoder->pfnOpen(mode, &handle);
    if (rc != 0) return rc;
    rc = GrSetEncoderParameters(mode, encoder, jc, handle, job);
    WCHAR password[ENCODE_WORK_BYTES / sizeof(WCHAR)] = {};
    if (rc == 0) rc = GrGetJobControlString(jc, JOB_FIELD_AUTH_PASSWORD, sizeof password, password, job);
    if (rc != 0) {
        encoder->pfnClose(handle);
        return rc;
    }
    char password8[ENCODE_WORK_BYTES];
    MdlWideToAnsi(password8, password, sizeof password8);
    const int32_t n = GrRunEncoder(encoder, handle, reinterpret_cast<const uint8_t*>(password8),
                                   static_cast<DWORD>(std::strlen(password8)), first, sizeof first);
    encoder->pfnClose(handle);
    SecureZeroMemory(password, sizeof password);
    SecureZeroMemory(password8, sizeof password8);
    if (n < 0) return GR_JOB_ERROR;
    if (n == 0) return 0;
    rc = encoder->pfnOpen(ENCODER_MODE_SECOND_PASS, &handle);
    if (rc != 0) return rc;
    const int32_t m = GrRunEncoder(encoder, handle, first, static_cast<DWORD>(n), second, sizeof second);
    encoder->pfnClose(handle);
    if (m < 0 || static_cast<DWORD>(m) > ENCODED_PASSWORD_MAX_CHARS) return GR_JOB_ERROR;
    std::memcpy(outText, second, static_cast<size_t>(m));
    outText[m] = 0;
    return 0;
}

DWORD GrClearJobField(DriverContext* ctx, uint32_t field) {
    const uint16_t id = field == JOB_FIELD_AUTH_USER_NAME   ? ITEM_wdmAuthenticationUserName
                        : field == JOB_FIELD_AUTH_PASSWORD ? ITEM_wdmAuthenticationPassword
                                                           : 0;
    ItemRecord* item = id != 0 ? OptFindItem(ctx, id) : nullptr;
    if (item != nullptr) OptSetItemText(ctx, item, TEXT(""));
    return 0;
}
