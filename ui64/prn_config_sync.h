// Configuration synchronisation of a terminal server's printer with its print
// server, through the configuration-sync module of the system directory
// (prn_config_sync.cpp).
//
// First stage (printer set-up, as the spooler): the server's flags INI, the
// settings INI and every preset and quality file its lists name are fetched
// into the server copy folder (<configured common settings dir>\<printer
// name without path characters>\), the device items are loaded from the
// server's printer data, the library is registered for the server's device
// mode, and printer data "TivlenConnection" = 1, "TivlenIni" = 1 record it.
// Second stage (document settings, in the user's process): the fetched user
// lists go into the user's settings INI, the preset and quality files are
// made again in the common settings directory, the fetched flags INI is
// installed, and "TivlenIni" = 2.
//
// Names the server supplies (list entries) are taken only as plain file
// names after their last backslash; anything else fails the operation.
#pragma once

#include "prn.h"
#include "settings/stg_config_sync.h"
#include "sysinfoapi.h"

// The module's exports, in the order they are looked up; every one must
// resolve.
enum ConfigSyncExport : uint32_t {
    CS_REG_FILE_GET_SIZE,      // "VNRegFileGetSize"
    CS_REG_FILE_GET_DATA,      // "VNRegFileGetData" (looked up only)
    CS_GET_PRINTER_DATA,       // "VNGetPrinterData"
    CS_GET_PRINTER_DATA_SIZE,  // "VNGetPrinterDataSize"
    CS_DEVMODE,                // "VNDevmode"
    CS_DEVMODE_SIZE,           // "VNDevmodeSize"
    CS_SET_DEVMODE,            // "VNSetDevmode"
    CS_SAVE_DEVMODE_CLEAR,     // "VNSaveDevmodeClear" (looked up only)
    CS_GET_DATA_FILE,          // "VNGetDataFile"
    CS_DISCONNECT,             // "VNPrintConfigDisConnect"
    CS_CONNECT,                // "VNPrintConfigConnect" (looked up only)
    CS_CONNECT_EX,             // "VNPrintConfigConnectEx"
    CS_SAVE_INFORMATION_CLEAR, // "VNSaveInformationClear"
    CS_CLIENT_OS_TYPE,         // "VNClientOSType"
    CS_GET_SERVER_TYPE,        // "VNGetServerType"
    CS_EXPORT_COUNT
};
// The export names by ConfigSyncExport.
extern const char* const PRN_CONFIG_SYNC_EXPORTS[CS_EXPORT_COUNT];

// Server kinds.
constexpr uint8_t CS_KIND_SYNC = 17;         // synchronised
constexpr uint8_t CS_KIND_SYNC_DEVMODE = 18; // synchronised, with its device mode
constexpr uint8_t CS_KIND_NO_CONNECT = 19;   // cleared as 17, never connected

// One operation's state; zeroed when the module is loaded, freed at the end.
struct ConfigSyncBlock {
    void* exports[CS_EXPORT_COUNT];       // by ConfigSyncExport
    HMODULE module;                       // null while not loaded
    uint8_t kind;                         // low byte of the server type (19 kept as 17)
    BOOL noConnect;                       // the server answered 19
    WCHAR serverPrinter[CONFIG_SYNC_NAME_CCH];  // the printer's name on the server, terminated
    char serverPrinterA[CONFIG_SYNC_NAME_CCH];  // its ANSI copy
    WCHAR serverSection[CONFIG_SYNC_NAME_CCH];  // its section name in the fetched files ("[" "]" as ",")
    BYTE serverInfo[512];                 // from the server type, to the connect call
    BYTE connection[512];                 // from the connect call, to the disconnect
    uint64_t handle;                      // 0 while not connected
    OSVERSIONINFOW os;                    // the server's OS record
    char pathA[2][MAX_PATH];              // server and local path (ANSI)
    WCHAR pathW[2][MAX_PATH];             // server and local path
    ConfigSyncApi core;                   // the core's view: printer-data getters, connection, names
};

// Loads the module by its full path in the system directory into a zeroed
// block and resolves every export; 0 (module freed) when one is missing.
BOOL PrnLoadConfigSyncModule(ConfigSyncBlock* block, DriverContext* ctx);
void PrnUnloadConfigSyncModule(ConfigSyncBlock* block);

// Removes backslash, slash, asterisk, question mark, double quote, less-than,
// greater-than, vertical bar and colon from name in place. Answers name.
WCHAR* PrnStripPathChars(WCHAR* name);
// The leaf of a list entry after its last backslash, into leaf (MAX_PATH):
// 0 when there is no backslash or the leaf is empty, "." or "..", or holds
// "/", ":", ".." or a control character.
BOOL PrnServerListLeaf(const WCHAR* entry, WCHAR* leaf);
// out (MAX_PATH) := the configured common settings directory, "\" and the
// printer's name without path characters; the common directory and the
// folder are created (an existing one counts). 0 when a folder cannot be
// made, the path does not fit, or either folder is a link or other reparse
// point or lies behind one (last error ERROR_ACCESS_DENIED): users may make
// folders and links below the common folder, and the stage, running as the
// spooler, writes nothing through them. Each file fetched into the folder
// is checked the same way (StgConfineSettingsFile) before the module
// writes it.
BOOL PrnCreateServerCopyFolder(DriverContext* ctx, WCHAR* out);

// One file: its size asked for serverPath, then fetched to localPath when
// not 0; a flags INI of size 0 is replaced by an empty local file. 1 when
// the module's answers were 0.
BOOL PrnFetchServerFile(ConfigSyncBlock* block, const WCHAR* serverPath, const WCHAR* localPath,
                        const WCHAR* fileName);
// The flags INI, the settings INI and every list entry's file of the
// server's settings INI; stops (0) at the first failure.
BOOL PrnFetchServerFiles(ConfigSyncBlock* block, DriverContext* ctx);

// The first stage: 0 when synchronisation does not apply, 1 when the printer
// is synchronised already or now.
BOOL PrnRunFullConfigSyncOnce(DriverContext* ctx);
BOOL PrnSyncAllFromServer(DriverContext* ctx);
// The second stage; 1 when the lists were applied.
BOOL PrnApplyPendingServerLists(DriverContext* ctx);
BOOL PrnCopyServerUserLists(ConfigSyncBlock* block, DriverContext* ctx);
BOOL PrnInstallFetchedDataFile(ConfigSyncBlock* block, DriverContext* ctx);
// "VNSaveInformationClear" for a server of kind 17 or 18; 1 when it answered
// 0 and the kind was not 19.
BOOL PrnClearServerSavedInfo(DriverContext* ctx);
// The server's device mode (kind 18 only, exactly the driver's 1236 bytes)
// into out; *serverKind (may be null) := the kind.
BOOL PrnFetchServerDevmodeFromServer(DriverContext* ctx, DEVMODEW* out, uint8_t* serverKind);
// The server kind of a printer without a context; 1 when stored.
BOOL PrnGetServerKind(HANDLE printer, const WCHAR* printerName, uint8_t* kind);
// Terminal server, registry switch 1, module present (no context needed).
BOOL PrnIsConfigSyncEnabledNoContext();
BOOL PrnIsConfigSyncApplicable(DriverContext* ctx, HANDLE printer);
// The 4-byte printer data "TivlenConnection" and "TivlenIni".
BOOL PrnWriteTivlenConnection(HANDLE printer, DWORD value, DriverContext* ctx);
BOOL PrnReadTivlenIni(HANDLE printer, DWORD* value, DriverContext* ctx);
BOOL PrnWriteTivlenIni(HANDLE printer, DWORD value, DriverContext* ctx);
