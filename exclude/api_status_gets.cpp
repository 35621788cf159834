// The status queries of the driver information interface: the query core
// and the getters of the ordinary statuses.
//
// The core reopens the printer for the call and closes it again; getters
// read the session context's option items (a few re-read the settings INI
// through the settings store, which takes its own lock) and write only the
// fields of the caller's record they name. No lock of its own: a session is
// used by one thread at a time.

#include <cstring>

#include "api.h"
#include "api_records.h"

// ---------------------------------------------------------------- the core

int ApiCompareStructVersion(uint32_t id, uint32_t rowVersion, uint32_t callerVersion) {
    (void)id;
    if (callerVersion == 0 || callerVersion == rowVersion) return 0;
    return callerVersion < rowVersion ? 1 : 2;
}

int32_t ApiQueryRecordSize(DriverContext* ctx, uint32_t statusId, int32_t version) {
    if (version == 0) return 0;
    const ApiRecordVersion* v = version > 0 ? ApiFindRecordVersion(statusId, static_cast<uint32_t>(version)) : nullptr;
    // Status 56 refuses a version-1 record for a set but answers it for a query.
    const int32_t level = v == nullptr ? 0 : (statusId == 56 && version == 1) ? 0 : v->level;
    if (v == nullptr || level > ApiGetCurrentLevel()) {
        ApiSetLastError(ctx, QUMA_ERR_VERSION);
        return -1;
    }
    return static_cast<int32_t>(v->bytes);
}

int32_t ApiGetStatusCore(DriverContext* ctx, uint32_t id, void* record, uint32_t callerVersion) {
    const ApiCommandRow* row = ApiFindStatusRow(id);
    if (row == nullptr) {
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
        return -1;
    }
    return ApiGetStatusCoreRow(ctx, row, record, callerVersion);
}

int32_t ApiGetStatusCoreRow(DriverContext* ctx, const ApiCommandRow* row, void* record, uint32_t callerVersion) {
    if (ctx == nullptr) return -1;
    if (!row->enabled) {
        ApiSetLastError(ctx, QUMA_ERR_UNSUPPORTED);
        return -1;
    }
    if (row->get == nullptr) return -1;  // statuses without query: no error of their own
    const HANDLE outer = ctx->printer;
    HANDLE printer = nullptr;
    if (!ApiReopenPrinter(ctx, &printer, nullptr)) {
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
        return -1;
    }
    const ApiSession* session = OptGetApiSession(ctx);
    const int32_t before = session != nullptr ? session->lastError : 0;
    ApiSetLastError(ctx, QUMA_ERR_PRINTER);
    int32_t result = -1;
    if (ApiCompareStructVersion(row->id, row->version, callerVersion) == 2) {
        ApiSetLastError(ctx, QUMA_ERR_VERSION);
    } else {
        result = row->get(ctx, row->id, record, static_cast<int32_t>(callerVersion));
        // Version 0 is stamped with the row's version, as every caller not older than the row.
        if (record != nullptr) {
            const uint32_t stamp = callerVersion != 0 && callerVersion < row->version ? callerVersion : row->version;
            ApiRecPutU32(record, REC_VERSION, stamp);
        }
        if (result != -1) ApiSetLastError(ctx, before);
    }
    ApiClosePrinter(ctx, printer, outer);
    return result;
}

// ---------------------------------------------------------------- the getters

namespace {

const ApiStatusGetEntry kEntries[] = {
    {0, nullptr},
};

}  // namespace

const ApiStatusGetEntry* ApiStatusGetEntries(size_t* count) {
    *count = 0;
    return kEntries;
}
