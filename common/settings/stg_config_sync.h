// The configuration-sync connection as the core sees it.
//
// The printer interface library opens one connection to the configuration-sync
// module per print-server printer and keeps it in a ConfigSyncApi record; the
// core reads printer data of the server through it (StgCopyServerPrinterData)
// and contributes one row to the table of files the synchronisation fetches
// from the server (the flags INI). Only the members the core touches are
// here; the record is owned and filled by its opener, in-process only.
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "windef.h"

// Server kinds that the module's server-type query reports.
constexpr uint8_t CONFIG_SYNC_SERVER_KIND_A = 17;
constexpr uint8_t CONFIG_SYNC_SERVER_KIND_B = 18;
// Bytes of each 8-bit text field and characters of the wide printer name.
constexpr uint32_t CONFIG_SYNC_NAME_CCH = 260;

// The module's two getters; both answer 0 on success.
// Size of a value: connection, server kind, printer name on the server,
// subkey, value name (8-bit texts); *outSize := the value's size in bytes.
typedef int32_t (*ConfigSyncGetPrinterDataSizeFn)(uint64_t connection, uint8_t serverKind,
                                                  const char* serverPrinterName, const char* subKey,
                                                  const char* valueName, uint32_t* outSize);
// The value's bytes: the same five arguments, the buffer's size and the
// buffer (size bytes).
typedef int32_t (*ConfigSyncGetPrinterDataFn)(uint64_t connection, uint8_t serverKind,
                                              const char* serverPrinterName, const char* subKey,
                                              const char* valueName, uint32_t size, uint8_t* buffer);

struct ConfigSyncApi {
    ConfigSyncGetPrinterDataSizeFn pfnGetPrinterDataSize;  // the module's VNGetPrinterDataSize; null: not loaded
    ConfigSyncGetPrinterDataFn pfnGetPrinterData;          // the module's VNGetPrinterData; null: not loaded
    uint64_t connection;                                   // handle that opening the connection answered
    uint8_t serverKind;                                    // CONFIG_SYNC_SERVER_KIND_A or _B
    WCHAR serverPrinterName[CONFIG_SYNC_NAME_CCH];         // the printer's name on the server
    char serverPrinterNameA[CONFIG_SYNC_NAME_CCH];         // its 8-bit copy (ANSI code page), terminated
    char subKey[CONFIG_SYNC_NAME_CCH];                     // set by the caller before each getter call
    char valueName[CONFIG_SYNC_NAME_CCH];                  // set by the caller before each getter call
};

struct ConfigSyncFileEntry;

// Takes over a file the synchronisation fetched: the local path of the copy,
// the connection, the context and the whole table. Answers 1 to go on with
// the next row, 0 to stop the synchronisation.
typedef BOOL (*ConfigSyncFileHandler)(const WCHAR* localPath, ConfigSyncApi* api, DriverContext* ctx,
                                      const ConfigSyncFileEntry* table);

// A row of the file table. The synchronisation walks the rows in order,
// fetches each file to the first template's path (wsprintfW templates: "%%"
// is "%", "%ws" the file name, then environment expansion), calls the row's
// handler with the local copy and stops at the first handler that answers 0;
// a row without a handler counts as done.
struct ConfigSyncFileEntry {
    const WCHAR* fileName;          // leaf name of the file on the server and locally
    const WCHAR* pathTemplates[2];  // local path templates, preferred first
    ConfigSyncFileHandler pfnHandler;  // null: nothing to take over
};

// The core's rows of the file table (one: the flags INI, handled by
// StgApplyReceivedFlagsFile) and their count.
const ConfigSyncFileEntry* StgGetConfigSyncFileTable(uint32_t* outCount);
// The row's template `index` (0 or 1) formatted with its file name into dst
// (size characters). Answers the length, or 0 (dst "" when size > 0) for a
// null row, an index out of range or a result that does not fit.
DWORD StgFormatConfigSyncPath(const ConfigSyncFileEntry* entry, uint32_t index, WCHAR* dst, DWORD size);
