// Configuration synchronisation with a print server (see prn_config_sync.h).
//
// Reads the module's answers, the fetched copies in the server copy folder
// and printer data "TivlenConnection"/"TivlenIni"; writes the copies (through
// the module), the user's settings INI lists, preset and quality files of
// the common settings directory, "tivlen"/"TivlenFlg" of the fetched settings
// INI and the printer data above. Takes no lock of its own: the item load
// and the restore-file transfers take the settings mutex.

#include "prn_config_sync.h"

#include <cstring>

#include "model/mdl_build.h"
#include "option/opt_undo.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"

// Brings a print server's settings to this client in two stages that may run at different times.
// The first connects through the loaded module, fetches the server's files into a per-printer copy
// folder and leaves marks with the value 1. The second works from those copies without connecting:
// it merges the lists into the user's settings INI, makes the preset and quality files again and
// moves the marks to 2. One zeroed ConfigSyncBlock carries module, entry points, server kind,
// names and handle through an operation. Within it the order is fixed: load the module, query the
// server kind, connect if needed, work, disconnect, release the block.
const char* const PRN_CONFIG_SYNC_EXPORTS[CS_EXPORT_COUNT] = {
    "VNRegFileGetSize",       "VNRegFileGetData",  "VNGetPrinterData",       "VNGetPrinterDataSize",
    "VNDevmode",              "VNDevmodeSize",     "VNSetDevmode",           "VNSaveDevmodeClear",
    "VNGetDataFile",          "VNPrintConfigDisConnect", "VNPrintConfigConnect", "VNPrintConfigConnectEx",
    "VNSaveInformationClear", "VNClientOSType",    "VNGetServerType",
};

namespace {

// The module's side of the calls (see the table of exports).
typedef int32_t (*RegFileGetSizeFn)(uint64_t handle, uint8_t kind, const char* serverPath, uint8_t one, void* null,
                                    uint32_t* outSize);
// The size goes in by value, so the caller must have asked for it first through DevmodeSizeFn.
typedef int32_t (*DevmodeFn)(uint64_t handle, uint8_t kind, const char* printer, uint32_t size, void* out);
typedef int32_t (*DevmodeSizeFn)(uint64_t handle, uint8_t kind, const char* printer, uint32_t* outSize);
typedef int32_t (*SetDevmodeFn)(uint8_t kind, const WCHAR* printer, const WCHAR* library, const WCHAR* function,
                                uint32_t a, uint32_t b);
typedef int32_t (*GetDataFileFn)(uint64_t handle, uint8_t kind, const char* serverPath, const char* localPath, void* a,
                                 void* b, uint32_t size);
typedef int32_t (*DisconnectFn)(uint64_t handle, void* connection, uint8_t kind);
typedef int32_t (*ConnectExFn)(uint8_t kind, uint64_t* outHandle, void* connection, void* serverInfo, void* unread);
typedef int32_t (*SaveInformationClearFn)(const WCHAR* printer, uint8_t kind);
typedef int32_t (*ClientOsTypeFn)(uint64_t handle, uint8_t kind, OSVERSIONINFOW* out);
// The return value is the server type itself, not a zero-for-success status as with the calls
// above. Both sizes are in bytes, although outName is a wide string.
typedef int32_t (*GetServerTypeFn)(const WCHAR* printer, uint32_t cbName, uint32_t cbInfo, WCHAR* outName,
                                   void* outInfo);

// The cast checks nothing: Fn has to match the export behind the index. The slot can be called
// without a null test only because PrnLoadConfigSyncModule fails unless all of them were found.
template <typename Fn>
Fn fn(const ConfigSyncBlock* block, ConfigSyncExport which) {
    return reinterpret_cast<Fn>(block->exports[which]);
}

// Compared without regard to case in PrnFetchServerFile, where this is the one name for which an
// empty local file is made when the server reports size 0.
constexpr WCHAR kFlagsIniName[] = TEXT("QM00T171.ini");
constexpr WCHAR kTivlenSection[] = TEXT("tivlen");
// Progress mark inside the fetched INI: "1" once the first stage has finished, "2" once the second
// has used the copies.
constexpr WCHAR kTivlenFlg[] = TEXT("TivlenFlg");
constexpr WCHAR kTivlenConnection[] = TEXT("TivlenConnection");
// The same progress kept in printer data: 1 lets PrnApplyPendingServerLists run, 2 stops it from
// running again.
constexpr WCHAR kTivlenIni[] = TEXT("TivlenIni");
constexpr WCHAR kPresetRefresh[] = TEXT("PresetRefresh");

// The free-size and stamp keys the second stage copies, by item.
const uint16_t kFreeSizeItems[] = {ITEM_wdmFreeSizeName, ITEM_wdmFreeSizeWidth, ITEM_wdmFreeSizeLength,
                                   ITEM_wdmFreeSizeTray, ITEM_wdmFreeSizeOrient};
const uint16_t kStampItems[] = {
    ITEM_qdmWmKind,
    935, 936, 937, 938, 939, 940, 941, 942, 943, 944,  // wdmWmOpaque .. wdmWmAngle
    ITEM_qdmWmID,
    945, 946, 947, 948, 949, 950, 951, 952,  // wdmWmFontName .. wdmWmFontScale
    929, 930, 931, 932, 933,                 // wdmWmChar, wdmWmImage, wdmWmCharName, wdmWmImageName, wdmWmFont
    ITEM_wdmWMPrinterStamp2PlanePrint,
    ITEM_wdmWMFuncSelectOrder,
};


// out must hold MAX_PATH characters and stays untouched on FALSE.
BOOL join(WCHAR* out, const WCHAR* folder, const WCHAR* name) {
    // Counts the backslash and leaves room for the terminator: with a folder of 200 characters a
    // name of 58 gives 259 and fits, one of 59 gives 260 and is refused.
    if (lstrlenW(folder) + 1 + lstrlenW(name) >= MAX_PATH) return FALSE;
    lstrcpyW(out, folder);
    lstrcatW(out, TEXT("\\"));
    lstrcatW(out, name);
    return TRUE;
}

// The low byte of the server type for the context's printer (or name); the
// server-side printer name kept terminated. 19 becomes 17 with the
// no-connection mark.
void query_server_kind(ConfigSyncBlock* block, const WCHAR* printerName) {
    // Needs a loaded module but no connection. The answer also fills serverInfo, which the connect
    // calls pass on later, so this has to run before any of them.
    const int32_t type = fn<GetServerTypeFn>(block, CS_GET_SERVER_TYPE)(
        printerName, sizeof block->serverPrinter, sizeof block->serverInfo, block->serverPrinter, block->serverInfo);
    block->serverPrinter[CONFIG_SYNC_NAME_CCH - 1] = 0;
    // Only the low byte counts: a type of 0x0113 gives 0x13, which is 19, and so ends as kind 17
    // with noConnect set.
    block->kind = static_cast<uint8_t>(type & 0xFF);
    if (block->kind == CS_KIND_NO_CONNECT) {
        block->kind = CS_KIND_SYNC;
        block->noConnect = TRUE;
    }
    // Three forms of one name are kept: wide for the core, ANSI for the module's char calls, and a
    // normalised one that serves as the section name when the fetched INI is read. The termination
    // above must come first, as all of these read up to the zero.
    MdlWideToAnsi(block->serverPrinterA, block->serverPrinter, CONFIG_SYNC_NAME_CCH);
    lstrcpynW(block->serverSection, block->serverPrinter, CONFIG_SYNC_NAME_CCH);
    StgNormaliseSectionName(block->serverSection);
}

// A server of kind 19 passes here too, because query_server_kind has already turned it into 17.
// Callers that must not connect to it test noConnect themselves.
bool syncable(const ConfigSyncBlock* block) {
    return block->kind == CS_KIND_SYNC || block->kind == CS_KIND_SYNC_DEVMODE;
}

// The core's view of the connection, for the item load from the server and
// the flags INI's installer.
void fill_core(ConfigSyncBlock* block) {
    // The core receives raw function pointers into the module, so it may be used only until
    // end_block unloads it.
    block->core.pfnGetPrinterDataSize =
        reinterpret_cast<ConfigSyncGetPrinterDataSizeFn>(block->exports[CS_GET_PRINTER_DATA_SIZE]);
    block->core.pfnGetPrinterData = reinterpret_cast<ConfigSyncGetPrinterDataFn>(block->exports[CS_GET_PRINTER_DATA]);
    // Live only between connect and disconnect. PrnApplyPendingServerLists never connects, so
    // there the value is still the zero from the allocation.
    block->core.connection = block->handle;
    block->core.serverKind = block->kind;
    lstrcpynW(block->core.serverPrinterName, block->serverPrinter, CONFIG_SYNC_NAME_CCH);
    std::memcpy(block->core.serverPrinterNameA, block->serverPrinterA, CONFIG_SYNC_NAME_CCH);
}

// The caller owns the block and gives it back through end_block. Zeroed memory matters: a handle
// of 0 is how the later code knows that there is nothing to disconnect.
ConfigSyncBlock* new_block() { return static_cast<ConfigSyncBlock*>(OptAllocZeroed(sizeof(ConfigSyncBlock))); }

// Does not disconnect, so a caller with an open handle must do that first, while the module is
// still loaded. The module goes before the memory because its handle lives in the block.
void end_block(ConfigSyncBlock* block) {
    if (block == nullptr) return;
    PrnUnloadConfigSyncModule(block);
    GlobalFree(block);
}

// The server path form of the flags INI's row for the server's OS: the
// drive form from major version 5 on, else the Windows-directory form.
uint32_t server_form(const ConfigSyncBlock* block) { return block->os.dwMajorVersion >= 5 ? 0 : 1; }

// The fetched copy of the settings INI (copy folder + the settings INI's
// leaf); 0 when the path has no backslash or does not fit.
BOOL fetched_settings_ini(DriverContext* ctx, const WCHAR* folder, WCHAR* out) {
    const WCHAR* settings = OptGetSettingsIniPath(ctx);
    if (settings == nullptr) return FALSE;
    const WCHAR* leaf = PrnPathLeaf(settings);
    if (leaf == settings || *leaf == 0) return FALSE;
    return join(out, folder, leaf);
}

// The copy folder without creating it.
BOOL copy_folder(DriverContext* ctx, WCHAR* out) {
    WCHAR common[MAX_PATH] = {};
    if (StgGetConfiguredSettingsDir(common, MAX_PATH, ctx) == 0) return FALSE;
    WCHAR name[MAX_PATH] = {};
    lstrcpynW(name, OptGetPrinterName(ctx), MAX_PATH);
    // The printer name becomes one folder name: \\srv\Prn1 turns into srvPrn1, so a network
    // printer's name adds no further folder levels.
    PrnStripPathChars(name);
    // A name made up only of stripped characters would leave the common folder itself as the copy
    // folder, so it is refused.
    if (name[0] == 0) return FALSE;
    return join(out, common, name);
}

// A file the module is to write: in the copy folder, with no link or other
// reparse point on the way from the common folder and no second name (a
// user may make folders and links below the common folder).
BOOL writable_copy(DriverContext* ctx, const WCHAR* local) {
    if (StgConfineSettingsFile(local, STG_FILE_WRITE, nullptr, 0, ctx)) return TRUE;
    // Gives the caller a definite last error, whatever the check left behind.
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Fetches one named file into the copy folder with the server form.
BOOL fetch_named(ConfigSyncBlock* block, DriverContext* ctx, const WCHAR* folder, const WCHAR* name) {
    uint32_t count = 0;
    // The table's first row serves as the pattern for files that are not in the table: only the
    // name is exchanged, so they are looked for where that row's file lies on the server.
    const ConfigSyncFileEntry* row = StgGetConfigSyncFileTable(&count);
    if (row == nullptr || count == 0) return FALSE;
    WCHAR server[MAX_PATH], local[MAX_PATH];
    // Works on a copy of the row, so the shared table keeps its own file name.
    ConfigSyncFileEntry entry = *row;
    entry.fileName = name;
    // The form depends on block->os, which is filled by the client OS call after connecting. Left
    // at zero, major version 0 would select the Windows-directory form.
    if (StgFormatConfigSyncPath(&entry, server_form(block), server, MAX_PATH) == 0) return FALSE;
    if (!join(local, folder, name) || !writable_copy(ctx, local)) return FALSE;
    return PrnFetchServerFile(block, server, local, name);
}

// The list entries' files of the fetched settings INI (count key, list key).
// The most entries a server's list may bring: its slots ("Count": presets).
uint32_t list_limit(const WCHAR* countKey) {
    return lstrcmpiW(countKey, TEXT("Count")) == 0 ? PRESET_SLOT_COUNT : QUALITY_LIST_COUNT;
}

BOOL fetch_list(ConfigSyncBlock* block, DriverContext* ctx, const WCHAR* folder, const WCHAR* ini,
                const WCHAR* countKey, const WCHAR* listKey) {
    // The count comes from the server's file and is therefore bounded before it drives the loop. A
    // missing count reads as 0, which fetches nothing and still succeeds.
    const int32_t count = StgBoundCount(static_cast<INT>(StgIniReadInt(block->serverSection, countKey, 0, ini)),
                                        list_limit(countKey));
    for (int32_t i = 0; i < count; ++i) {
        WCHAR key[48], entry[MAX_PATH] = {}, leaf[MAX_PATH];
        // Entries are numbered from 0: a count of 2 reads PresetList0 and PresetList1.
        wsprintfW(key, TEXT("%s%d"), listKey, i);
        StgIniReadString(block->serverSection, key, TEXT(""), entry, MAX_PATH, ini);
        // A missing entry reads as an empty string, has no leaf and ends the whole fetch, just as
        // a failed transfer does. Files fetched before it stay in the copy folder.
        if (!PrnServerListLeaf(entry, leaf) || !fetch_named(block, ctx, folder, leaf)) return FALSE;
    }
    return TRUE;
}

// "TivlenFlg" := value in the fetched copy of the settings INI.
void write_tivlen_flag(DriverContext* ctx, const WCHAR* value) {
    WCHAR folder[MAX_PATH], ini[MAX_PATH];
    // Nothing is reported when the path cannot be formed; the flag is then simply not written.
    if (copy_folder(ctx, folder) && fetched_settings_ini(ctx, folder, ini))
        StgIniWriteString(kTivlenSection, kTivlenFlg, value, ini);
}

// The device items from the server's printer data, then the refresh marks.
void mark_preset_refresh(ConfigSyncBlock* block, DriverContext* ctx) {
    fill_core(block);
    // Must run before the disconnect, since the loader is handed the module's printer data
    // functions together with the open handle.
    StgLoadItems(ctx->printer, ctx, 2, STG_LOAD_FROM_SERVER, &block->core);
    const DWORD one = 1;
    StgWritePrinterDataBinary(ctx->printer, &one, sizeof one, kPresetRefresh);
    const WCHAR* settings = OptGetSettingsIniPath(ctx);
    // The printer data mark above is always attempted, the INI mark only when the settings path
    // passes the drive letter test.
    if (StgHasDriveLetter(settings)) StgIniWriteString(StgGetPrinterSectionName(ctx), kPresetRefresh, TEXT("1"), settings);
}

// Copies key of section from src to dst (empty default, 260 characters);
// always is written even when empty.
void copy_key(const WCHAR* srcSection, const WCHAR* dstSection, const WCHAR* key, const WCHAR* src, const WCHAR* dst,
              bool always) {
    WCHAR value[MAX_PATH] = {};
    // With the empty default a missing key and an empty one look alike. With always set, either
    // one overwrites an old value in dst with an empty string; without it the old value stays.
    StgIniReadString(srcSection, key, TEXT(""), value, MAX_PATH, src);
    if (always || value[0] != 0) StgIniWriteString(dstSection, key, value, dst);
}

// A counted list of sections (free sizes or stamps) with their item keys.
// A count beyond limit (the sections the option model has) is cut to it.
void copy_counted_sections(DriverContext* ctx, const WCHAR* src, const WCHAR* dst, const WCHAR* countKey,
                           WCHAR* (*format)(WCHAR*, DWORD, uint32_t, DriverContext*), const uint16_t* items,
                           size_t itemCount, int32_t limit) {
    // The count is kept in a section named after the language code, the same in both files.
    WCHAR language[16];
    lstrcpynW(language, OptCacheLanguageCode(ctx), 16);
    int32_t n = static_cast<int32_t>(StgIniReadInt(language, countKey, 0, src));
    // A negative count is treated as an empty list: -3 is written to dst as 0 and no section is
    // copied.
    if (n < 0) n = 0;
    if (n > limit) n = limit;
    WCHAR text[16];
    wsprintfW(text, TEXT("%d"), n);
    // Writes the bounded number rather than the one read, so dst does not announce more sections
    // than the loop visits. Sections of dst beyond n are left as they are.
    StgIniWriteString(language, countKey, text, dst);
    for (int32_t i = 0; i < n; ++i) {
        WCHAR section[MAX_PATH];
        // Source and target share these section names, unlike the preset and quality lists, which
        // move from the server's section to the local printer's.
        format(section, MAX_PATH, static_cast<uint32_t>(i), ctx);
        if (section[0] == 0) continue;
        // The version is copied only when the source has one, whereas the items below are also
        // written empty, so that no old value survives beside new ones.
        copy_key(section, section, RST_KEY_VERSION, src, dst, false);
        for (size_t k = 0; k < itemCount; ++k) {
            const WCHAR* key = OptGetItemName(ctx, items[k]);
            if (key != nullptr && key[0] != 0) copy_key(section, section, key, src, dst, true);
        }
    }
}

// One server list (presets or quality sets) into the user's INI, each entry
// re-based into the common settings directory. 0 for a hostile entry.
BOOL copy_list(ConfigSyncBlock* block, DriverContext* ctx, const WCHAR* src, const WCHAR* dst, const WCHAR* common,
               const WCHAR* countKey, const WCHAR* listKey, bool withComment) {
    const WCHAR* local = StgGetPrinterSectionName(ctx);
    // Bounded exactly as in fetch_list, so the entries listed here are those whose files were
    // fetched.
    const int32_t n = StgBoundCount(static_cast<INT>(StgIniReadInt(block->serverSection, countKey, 0, src)),
                                    list_limit(countKey));
    WCHAR text[16];
    wsprintfW(text, TEXT("%d"), n);
    StgIniWriteString(local, countKey, text, dst);
    for (int32_t i = 0; i < n; ++i) {
        WCHAR key[48], entry[MAX_PATH] = {}, leaf[MAX_PATH], rebased[MAX_PATH];
        wsprintfW(key, TEXT("%s%d"), listKey, i);
        StgIniReadString(block->serverSection, key, TEXT(""), entry, MAX_PATH, src);
        // Only the file name of the server's path is kept: C:\Server\Set1.dat becomes Set1.dat
        // below the common directory. A refused entry ends the copy, and what was written to dst
        // before it remains.
        if (!PrnServerListLeaf(entry, leaf) || !join(rebased, common, leaf)) return FALSE;
        StgIniWriteString(local, key, rebased, dst);
        // Remembers where the plain key ends so that the suffixes can replace each other:
        // PresetList0 has length 11, becomes PresetList0Name and then PresetList0Comment, which
        // still fits the 48 characters.
        const int base = lstrlenW(key);
        lstrcpyW(key + base, TEXT("Name"));
        copy_key(block->serverSection, local, key, src, dst, true);
        if (withComment) {
            lstrcpyW(key + base, TEXT("Comment"));
            copy_key(block->serverSection, local, key, src, dst, true);
        }
    }
    return TRUE;
}

// The files of one list made again from the fetched copies: each imported
// from the copy folder (the server's section) and written to the entry's
// path in the common directory.
BOOL remake_files(ConfigSyncBlock* block, DriverContext* ctx, const WCHAR* folder, bool presets) {
    // Relies on copy_list having run: the entries read below are the re-based paths it wrote to
    // this INI.
    const WCHAR* dst = OptGetSettingsIniPath(ctx);
    WCHAR ini[MAX_PATH], local[MAX_PATH];
    // Path and section are copied up front, so the loop keeps using the same ones whatever the
    // imports and exports do to the context.
    lstrcpynW(ini, dst, MAX_PATH);
    lstrcpynW(local, StgGetPrinterSectionName(ctx), MAX_PATH);
    const int32_t n = presets ? StgGetPresetCount(ctx) : StgGetQualityCount(ctx);
    for (int32_t i = 0; i < n; ++i) {
        WCHAR key[48], entry[MAX_PATH] = {}, fetched[MAX_PATH];
        if (presets)
            StgFormatPresetKey(key, 48, static_cast<uint32_t>(i), PRESET_KEY_FILE);
        else
            StgFormatQualityKey(key, 48, static_cast<uint32_t>(i));
        StgIniReadString(local, key, TEXT(""), entry, MAX_PATH, ini);
        // The local entry and its fetched copy share the file name, since copy_list changed only
        // the folder. An entry that cannot be paired this way ends the whole pass.
        if (!StgHasDriveLetter(entry) || !join(fetched, folder, PrnPathLeaf(entry))) return FALSE;
        // The entry is written only inside the settings directories.
        if (presets && !StgConfineSettingsFile(entry, STG_FILE_WRITE, nullptr, 0, ctx)) continue;
        // The import goes through the context and the export that follows writes the file from
        // there, so the two must stay paired for each entry. The overwritten context is the reason
        // for the undo bracket in PrnCopyServerUserLists.
        StgTransferNamedSection(ctx, fetched, block->serverSection,
                                RST_SILENT | (presets ? RST_CLASS_PRESET : RST_CLASS_QUALITY), TRUE);
        if (presets)
            StgExportRestoreFile(ctx->printer, entry, RST_CLASS_PRESET, ctx);
        else
            StgExportQualityByIndex(ctx, i);
    }
    return TRUE;
}

}  // namespace

// ---------------------------------------------------------------- module

BOOL PrnLoadConfigSyncModule(ConfigSyncBlock* block, DriverContext* ctx) {
    // Has to be the first step on a block: it wipes everything, so a kind, name or handle stored
    // earlier would be lost. ctx may be null, as PrnGetServerKind passes it.
    if (block == nullptr) return FALSE;
    std::memset(block, 0, sizeof *block);
    WCHAR path[MAX_PATH] = {};
    StgGetConfigSyncModulePath(path, MAX_PATH, ctx);
    if (path[0] == 0) return FALSE;
    block->module = LoadLibraryW(path);
    if (block->module == nullptr) return FALSE;
    // The index serves both the name table and the slots, so the order of PRN_CONFIG_SYNC_EXPORTS
    // must match the values of ConfigSyncExport. When adding an export, change both together.
    for (uint32_t i = 0; i < CS_EXPORT_COUNT; ++i) {
        block->exports[i] = reinterpret_cast<void*>(GetProcAddress(block->module, PRN_CONFIG_SYNC_EXPORTS[i]));
        if (block->exports[i] == nullptr) {
            // All or nothing: one missing export unloads the module again, so no caller meets a
            // half-filled table.
            PrnUnloadConfigSyncModule(block);
            return FALSE;
        }
    }
    return TRUE;
}

void PrnUnloadConfigSyncModule(ConfigSyncBlock* block) {
    // Harmless to repeat, because the module handle is cleared below. end_block depends on this
    // after a failed load, which has either unloaded already or loaded nothing.
    if (block == nullptr || block->module == nullptr) return;
    FreeLibrary(block->module);
    block->module = nullptr;
    std::memset(block->exports, 0, sizeof block->exports);
}

// ---------------------------------------------------------------- names and folders

WCHAR* PrnStripPathChars(WCHAR* name) {
    if (name == nullptr) return name;
    WCHAR* out = name;
    // Works in place: out never gets ahead of p, so no character is overwritten before it has been
    // read, and the result is never longer than the input.
    for (const WCHAR* p = name; *p != 0; ++p) {
        switch (*p) {
            case TEXT('\\'): case TEXT('/'): case TEXT('*'): case TEXT('?'): case TEXT('"'): case TEXT('<'): case TEXT('>'): case TEXT('|'): case TEXT(':'):
                break;
            default:
                *out++ = *p;
        }
    }
    *out = 0;
    return name;
}

// leaf must hold MAX_PATH characters. It is emptied first, so a refused entry leaves an empty
// string and not an old name.
BOOL PrnServerListLeaf(const WCHAR* entry, WCHAR* leaf) {
    if (entry == nullptr || leaf == nullptr) return FALSE;
    leaf[0] = 0;
    const WCHAR* cut = nullptr;
    for (const WCHAR* p = entry; *p != 0; ++p)
        if (*p == TEXT('\\')) cut = p + 1;
    if (cut == nullptr || *cut == 0 || lstrlenW(cut) >= MAX_PATH) return FALSE;
    for (const WCHAR* p = cut; *p != 0; ++p) {
        // Windows also takes a slash as a separator, and a colon can introduce a drive or a stream
        // name, so either could lead outside the folder the leaf is joined to.
        if (*p < 0x20 || *p == 0x7F || *p == TEXT('/') || *p == TEXT(':')) return FALSE;
        // Refuses two dots in a row anywhere, so a..b fails as well as a plain pair. Reading p[1]
        // stays in bounds, as it is at most the terminator.
        if (p[0] == TEXT('.') && p[1] == TEXT('.')) return FALSE;
    }
    // A single dot would name the folder itself.
    if (lstrcmpW(cut, TEXT(".")) == 0) return FALSE;
    lstrcpyW(leaf, cut);
    return TRUE;
}

BOOL PrnCreateServerCopyFolder(DriverContext* ctx, WCHAR* out) {
    if (ctx == nullptr || out == nullptr) return FALSE;
    // Emptied before any step that can fail; the path is filled in only after all checks on the
    // folder have passed.
    out[0] = 0;
    if (!PrnCreateCommonSettingsDir(ctx)) return FALSE;
    WCHAR folder[MAX_PATH];
    // The copy folder lies directly below the common directory, which is why that one is created
    // first.
    if (!copy_folder(ctx, folder) || !PrnCreateDirectory(folder)) return FALSE;
    // A user may have made the folder, or a link in its place: it must be a
    // folder with nothing of a link on the way from the common folder.
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        !writable_copy(ctx, folder)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    lstrcpyW(out, folder);
    return TRUE;
}

// ---------------------------------------------------------------- fetching

BOOL PrnFetchServerFile(ConfigSyncBlock* block, const WCHAR* serverPath, const WCHAR* localPath,
                        const WCHAR* fileName) {
    if (block == nullptr || block->module == nullptr || serverPath == nullptr || localPath == nullptr) return FALSE;
    // The two path buffers belong to the block and are reused by each fetch, so their contents
    // last only until the next call.
    MdlWideToAnsi(block->pathA[0], serverPath, MAX_PATH);
    MdlWideToAnsi(block->pathA[1], localPath, MAX_PATH);
    uint32_t size = 0;
    if (fn<RegFileGetSizeFn>(block, CS_REG_FILE_GET_SIZE)(block->handle, block->kind, block->pathA[0], 1, nullptr,
                                                          &size) != 0)
        return FALSE;
    // Size 0 is not a failure: nothing is transferred and the result is TRUE. Except for the flags
    // INI below, a local copy from an earlier run then stays as it was.
    if (size != 0)
        return fn<GetDataFileFn>(block, CS_GET_DATA_FILE)(block->handle, block->kind, block->pathA[0],
                                                          block->pathA[1], nullptr, nullptr, size) == 0;
    if (fileName != nullptr && lstrcmpiW(fileName, kFlagsIniName) == 0) {
        // The server keeps no flags INI: an empty one takes its place.
        WCHAR local[MAX_PATH];
        constexpr WCHAR kDriveMacro[] = TEXT("%SYSTEMDRIVE%");
        const int macro = lstrlenW(kDriveMacro);
        // The length is tested first because the comparison reads exactly macro characters, 13
        // here, without looking for a terminator.
        if (lstrlenW(localPath) >= macro && CompareStringOrdinal(localPath, macro, kDriveMacro, macro, TRUE) == CSTR_EQUAL) {
            WCHAR windows[MAX_PATH] = {};
            GetWindowsDirectoryW(windows, MAX_PATH);
            // The first two characters of the Windows directory are the drive: with C:\Windows,
            // %SYSTEMDRIVE%\a\b.ini becomes C:\a\b.ini.
            local[0] = windows[0];
            local[1] = windows[1];
            lstrcpynW(local + 2, localPath + macro, MAX_PATH - 2);
        } else {
            lstrcpynW(local, localPath, MAX_PATH);
        }
        // CREATE_NEW fails if the file exists, so the old one has to go first. The new file is
        // always one made here, never an existing one opened again.
        StgDeleteFile(local);
        HANDLE f = CreateFileW(local, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    }
    return TRUE;
}

BOOL PrnFetchServerFiles(ConfigSyncBlock* block, DriverContext* ctx) {
    WCHAR folder[MAX_PATH];
    if (block == nullptr || ctx == nullptr || !PrnCreateServerCopyFolder(ctx, folder)) return FALSE;
    uint32_t count = 0;
    const ConfigSyncFileEntry* rows = StgGetConfigSyncFileTable(&count);
    // A single row that fails ends the fetch, so TRUE means that the whole set went through.
    for (uint32_t i = 0; i < count; ++i) {
        WCHAR server[MAX_PATH], local[MAX_PATH];
        if (StgFormatConfigSyncPath(&rows[i], server_form(block), server, MAX_PATH) == 0) return FALSE;
        if (!join(local, folder, rows[i].fileName) || !writable_copy(ctx, local) ||
            !PrnFetchServerFile(block, server, local, rows[i].fileName))
            return FALSE;
    }
    const WCHAR* settings = OptGetSettingsIniPath(ctx);
    if (settings == nullptr) return FALSE;
    const WCHAR* leaf = PrnPathLeaf(settings);
    if (leaf == settings || *leaf == 0) return FALSE;
    WCHAR settingsLeaf[MAX_PATH];
    lstrcpynW(settingsLeaf, leaf, MAX_PATH);
    // The settings INI has to arrive before the lists, because both list fetches read their counts
    // and entries from this copy.
    if (!fetch_named(block, ctx, folder, settingsLeaf)) return FALSE;
    WCHAR fetched[MAX_PATH];
    if (!join(fetched, folder, settingsLeaf)) return FALSE;
    return fetch_list(block, ctx, folder, fetched, TEXT("Count"), TEXT("PresetList")) &&
           fetch_list(block, ctx, folder, fetched, TEXT("QualityCount"), TEXT("QualityList"));
}

// ---------------------------------------------------------------- first stage

BOOL PrnSyncAllFromServer(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    ConfigSyncBlock* block = new_block();
    if (block == nullptr) return FALSE;
    BOOL result = FALSE;
    WCHAR printer[MAX_PATH] = {};
    lstrcpynW(printer, OptGetPrinterName(ctx), MAX_PATH);
    uint64_t unread = 0;
    if (PrnLoadConfigSyncModule(block, ctx)) {
        query_server_kind(block, printer);
        // Each step needs the one before it. The saved information is cleared even for a server
        // marked noConnect; that mark only stops the chain before the connect.
        if (syncable(block) &&
            fn<SaveInformationClearFn>(block, CS_SAVE_INFORMATION_CLEAR)(printer, block->kind) == 0 &&
            !block->noConnect &&
            fn<ConnectExFn>(block, CS_CONNECT_EX)(block->kind, &block->handle, block->connection, block->serverInfo,
                                                  &unread) == 0 &&
            fn<ClientOsTypeFn>(block, CS_CLIENT_OS_TYPE)(block->handle, block->kind, &block->os) == 0 &&
            PrnFetchServerFiles(block, ctx)) {
            mark_preset_refresh(block, ctx);
            result = TRUE;
        }
        // Tests the handle and not the result, so a connection is also closed when a later step
        // failed. A failing disconnect turns an otherwise good run into a failure.
        if (block->handle != 0 &&
            fn<DisconnectFn>(block, CS_DISCONNECT)(block->handle, block->connection, block->kind) != 0)
            result = FALSE;
        if (result) {
            WCHAR library[MAX_PATH] = {};
            WCHAR self[MAX_PATH] = {};
            GetModuleFileNameW(PrnGetModuleHandle(), self, MAX_PATH);
            // The driver directory ends with its separator.
            const WCHAR* leaf = *PrnPathLeaf(self) != 0 ? PrnPathLeaf(self) : TEXT("qumaui.dll");
            const WCHAR* dir = OptGetDriverDirectory(ctx);
            // Joined by hand because the directory already ends with its separator, which join
            // would double. The strict comparison leaves room for the terminator.
            if (lstrlenW(dir) + lstrlenW(leaf) < MAX_PATH) {
                lstrcpyW(library, dir);
                lstrcatW(library, leaf);
            }
            // Called with the connection already closed, and only after a complete fetch. It tells
            // the module which library and function convert this driver's device mode.
            result = fn<SetDevmodeFn>(block, CS_SET_DEVMODE)(block->kind, printer, library, TEXT("DrvConvertDevMode"), 0,
                                                             0) == 0;
        }
        // Written last, since the second stage takes a flag of 1 as its sign that the copies are
        // complete.
        if (result) write_tivlen_flag(ctx, TEXT("1"));
    }
    end_block(block);
    return result;
}

BOOL PrnRunFullConfigSyncOnce(DriverContext* ctx) {
    const int state = StgGetConfigSyncState(ctx);
    // Off gives FALSE and connected gives TRUE, both without touching the server; the other states
    // run the first stage.
    if (state == CONFIG_SYNC_OFF) return FALSE;
    if (state == CONFIG_SYNC_CONNECTED) return TRUE;
    const BOOL result = PrnSyncAllFromServer(ctx);
    if (result) {
        // Both values are written only after success, so a failed run leaves the printer data as
        // it was and a later call can try again.
        PrnWriteTivlenConnection(ctx->printer, 1, ctx);
        PrnWriteTivlenIni(ctx->printer, 1, ctx);
    }
    return result;
}

// ---------------------------------------------------------------- second stage

BOOL PrnCopyServerUserLists(ConfigSyncBlock* block, DriverContext* ctx) {
    WCHAR folder[MAX_PATH], src[MAX_PATH], dst[MAX_PATH], common[MAX_PATH] = {}, commonIni[MAX_PATH];
    if (block == nullptr || ctx == nullptr || !copy_folder(ctx, folder) || !fetched_settings_ini(ctx, folder, src))
        return FALSE;
    // src is the fetched copy and dst the user's own INI. They share the file name but lie in
    // different folders.
    lstrcpynW(dst, OptGetSettingsIniPath(ctx), MAX_PATH);
    if (StgGetConfiguredSettingsDir(common, MAX_PATH, ctx) == 0 || !join(commonIni, common, PrnPathLeaf(dst))) return FALSE;
    // The common INI itself is not the user's: nothing is copied.
    if (lstrcmpiW(dst, commonIni) == 0) return FALSE;

    // User sizes: the option model's slots; stamps: below the working
    // stamp's own section.
    copy_counted_sections(ctx, src, dst, TEXT("FreeSizeCount"), StgFormatFreeSizeSection, kFreeSizeItems,
                          std::size(kFreeSizeItems), static_cast<int32_t>(FREE_SIZE_COUNT));
    copy_counted_sections(ctx, src, dst, TEXT("StampCount"), StgFormatStampSection, kStampItems, std::size(kStampItems),
                          static_cast<int32_t>(STAMP_WORKING_INDEX));
    // Has to come before the files are made again, as remake_files finds its targets through these
    // entries. Only presets carry Comment keys.
    if (!copy_list(block, ctx, src, dst, common, TEXT("Count"), TEXT("PresetList"), true) ||
        !copy_list(block, ctx, src, dst, common, TEXT("QualityCount"), TEXT("QualityList"), false))
        return FALSE;

    // The results are held in variables rather than returned at once, so that the push is matched
    // by a pop on failure too. Quality files are not attempted when the presets failed.
    OptPushUndo(ctx);
    const BOOL presets = remake_files(block, ctx, folder, true);
    const BOOL quality = presets && remake_files(block, ctx, folder, false);
    OptPopUndo(ctx, 1);
    return presets && quality;
}

BOOL PrnInstallFetchedDataFile(ConfigSyncBlock* block, DriverContext* ctx) {
    WCHAR folder[MAX_PATH];
    if (block == nullptr || ctx == nullptr || !copy_folder(ctx, folder)) return FALSE;
    // Takes kind and names from the block, so query_server_kind must have run. The handlers
    // receive this core with the path of the local copy.
    fill_core(block);
    uint32_t count = 0;
    const ConfigSyncFileEntry* rows = StgGetConfigSyncFileTable(&count);
    for (uint32_t i = 0; i < count; ++i) {
        // Rows without a handler only needed fetching. The first handler that fails ends the pass,
        // and the rows after it are not handled.
        if (rows[i].pfnHandler == nullptr) continue;
        WCHAR local[MAX_PATH];
        if (!join(local, folder, rows[i].fileName) || !rows[i].pfnHandler(local, &block->core, ctx, rows)) return FALSE;
    }
    return TRUE;
}

BOOL PrnApplyPendingServerLists(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    uint16_t state = 0;
    if (!PrnGetUserIniState(ctx->printer, &state, nullptr)) return FALSE;
    // State 1 needs the printer settings prepared before going on, state 0 goes on directly, and
    // any other value ends the call.
    if (state == 1) {
        if (!PrnPreparePrinterSettings(ctx->printer, 0, nullptr)) return FALSE;
    } else if (state != 0) {
        return FALSE;
    }
    DWORD pending = 0;
    // A value of 2 means that the lists were already taken over, so repeated calls stop here
    // without loading the module.
    if (StgGetConfigSyncState(ctx) != CONFIG_SYNC_CONNECTED || !PrnReadTivlenIni(ctx->printer, &pending, ctx) ||
        pending != 1)
        return FALSE;
    ConfigSyncBlock* block = new_block();
    if (block == nullptr) return FALSE;
    BOOL result = FALSE;
    WCHAR printer[MAX_PATH] = {}, folder[MAX_PATH], fetched[MAX_PATH];
    lstrcpynW(printer, OptGetPrinterName(ctx), MAX_PATH);
    if (PrnLoadConfigSyncModule(block, ctx) && copy_folder(ctx, folder) && fetched_settings_ini(ctx, folder, fetched)) {
        // The module is loaded only to learn the server's printer name, from which the section of
        // the fetched INI is derived; no connection is opened.
        query_server_kind(block, printer);
        if (block->serverPrinter[0] != 0 && StgIniReadInt(kTivlenSection, kTivlenFlg, 0, fetched) == 1 &&
            PrnCopyServerUserLists(block, ctx) && PrnInstallFetchedDataFile(block, ctx)) {
            // Both marks move to 2 only after lists and data files are in place. Any earlier
            // failure leaves them at 1, and the next call starts the copy again.
            PrnWriteTivlenIni(ctx->printer, 2, ctx);
            StgIniWriteString(kTivlenSection, kTivlenFlg, TEXT("2"), fetched);
            result = TRUE;
        }
    }
    end_block(block);
    return result;
}

// ---------------------------------------------------------------- other operations

BOOL PrnClearServerSavedInfo(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    ConfigSyncBlock* block = new_block();
    if (block == nullptr) return FALSE;
    BOOL result = FALSE;
    WCHAR printer[MAX_PATH] = {};
    lstrcpynW(printer, OptGetPrinterName(ctx), MAX_PATH);
    if (PrnLoadConfigSyncModule(block, ctx)) {
        query_server_kind(block, printer);
        // The clear call is also made for a server marked noConnect, but the result is then FALSE.
        if (syncable(block))
            result = fn<SaveInformationClearFn>(block, CS_SAVE_INFORMATION_CLEAR)(printer, block->kind) == 0 &&
                     !block->noConnect;
    }
    end_block(block);
    return result;
}

BOOL PrnFetchServerDevmodeFromServer(DriverContext* ctx, DEVMODEW* out, uint8_t* serverKind) {
    if (ctx == nullptr || ctx->work == nullptr || out == nullptr || !PrnIsConfigSyncApplicable(ctx, nullptr))
        return FALSE;
    ConfigSyncBlock* block = new_block();
    if (block == nullptr) return FALSE;
    BOOL result = FALSE;
    WCHAR printer[MAX_PATH] = {};
    lstrcpynW(printer, OptGetPrinterName(ctx), MAX_PATH);
    uint64_t unread = 0;
    if (PrnLoadConfigSyncModule(block, ctx)) {
        query_server_kind(block, printer);
        // Restores the 19 that query_server_kind folded into 17. It is set as soon as the server
        // type is known, so the caller may get a kind even when the function returns FALSE.
        if (serverKind != nullptr) *serverKind = block->noConnect ? CS_KIND_NO_CONNECT : block->kind;
        uint32_t size = 0;
        // The size must equal the driver's own device mode size, which is also what out has to
        // hold; any other size is turned down before a byte is requested.
        if (block->kind == CS_KIND_SYNC_DEVMODE &&
            fn<ConnectExFn>(block, CS_CONNECT_EX)(block->kind, &block->handle, block->connection, block->serverInfo,
                                                  &unread) == 0 &&
            fn<DevmodeSizeFn>(block, CS_DEVMODE_SIZE)(block->handle, block->kind, block->serverPrinterA, &size) == 0 &&
            size == OptGetDevmodeSize()) {
            // The server's bytes land in a buffer of their own; the caller's
            // device mode is written only when all of them arrived.
            auto* bytes = static_cast<BYTE*>(OptAllocZeroed(size));
            if (bytes != nullptr) {
                if (fn<DevmodeFn>(block, CS_DEVMODE)(block->handle, block->kind, block->serverPrinterA, size, bytes) ==
                    0) {
                    std::memcpy(out, bytes, size);
                    result = TRUE;
                }
                GlobalFree(bytes);
            }
        }
        // The disconnect result does not count here, because the device mode has already been
        // copied or given up.
        if (block->handle != 0) fn<DisconnectFn>(block, CS_DISCONNECT)(block->handle, block->connection, block->kind);
    }
    end_block(block);
    return result;
}

// Asks for the type without connecting. TRUE means only that the module was loaded and asked, not
// that the kind can be synchronised; kind may be null.
BOOL PrnGetServerKind(HANDLE printer, const WCHAR* printerName, uint8_t* kind) {
    if (printerName == nullptr || !PrnIsConfigSyncApplicable(nullptr, printer)) return FALSE;
    ConfigSyncBlock* block = new_block();
    if (block == nullptr) return FALSE;
    BOOL result = FALSE;
    if (PrnLoadConfigSyncModule(block, nullptr)) {
        query_server_kind(block, printerName);
        if (kind != nullptr) *kind = block->noConnect ? CS_KIND_NO_CONNECT : block->kind;
        result = TRUE;
    }
    end_block(block);
    return result;
}

// A server of kind 19 gives FALSE, because PrnGetServerKind reports it as 19 and not as the 17
// used inside the block.
BOOL PrnIsServerKind17(HANDLE printer, const WCHAR* printerName) {
    uint8_t kind = 0;
    return PrnGetServerKind(printer, printerName, &kind) && kind == CS_KIND_SYNC;
}

BOOL PrnIsConfigSyncEnabledNoContext() { return StgIsConfigSyncEnabled(nullptr); }

BOOL PrnIsConfigSyncApplicable(DriverContext* ctx, HANDLE printer) {
    // A context wins over the handle passed in, so callers with a context may pass null for the
    // printer.
    if (ctx != nullptr) printer = ctx->printer;
    return StgQueryTerminalServer(printer) && StgIsConfigSyncEnabled(ctx);
}

BOOL PrnWriteTivlenConnection(HANDLE printer, DWORD value, DriverContext*) {
    return StgWritePrinterDataBinary(printer, &value, sizeof value, kTivlenConnection);
}

BOOL PrnReadTivlenIni(HANDLE printer, DWORD* value, DriverContext*) {
    return StgReadPrinterDword(printer, kTivlenIni, value);
}

// The first stage writes 1 and the second 2; PrnApplyPendingServerLists acts on 1 alone.
BOOL PrnWriteTivlenIni(HANDLE printer, DWORD value, DriverContext*) {
    return StgWritePrinterDataBinary(printer, &value, sizeof value, kTivlenIni);
}
