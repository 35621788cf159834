// The bidirectional flags in printer data, the flags INI (FLAGS_INI_NAME in
// the common settings directory) and the configuration-sync switches.
//
// Reads and writes the printer data values "BidiFlag", "BidiFunc",
// "PresetRefresh" and reads "TivlenConnection"; reads and writes the
// printer's section of the flags INI (the device items through the restore
// engine, the keys "BidiFlag", "BidiFunc", "BidiExFlag" through the profile
// functions) and the key "PresetRefresh" of the settings INI; reads the
// HKLM switch of the configuration-sync component. The operations that
// move a whole record (save, take-over, received file) hold the settings
// mutex so that other processes see a section with its keys or none.

#include "core_flavour.h"
#include "settings/stg_bidi_flags.h"

#include <type_traits>

#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "wcrt.h"
#include "windows.h"

namespace {

constexpr WCHAR kBidiFlag[] = TEXT("BidiFlag");
constexpr WCHAR kBidiFunc[] = TEXT("BidiFunc");
constexpr WCHAR kBidiExFlag[] = TEXT("BidiExFlag");
constexpr WCHAR kConnection[] = TEXT("TivlenConnection");
constexpr WCHAR kPresetRefresh[] = TEXT("PresetRefresh");
// Default of a "BidiFlag" read that tells a missing key.
constexpr INT kBidiFlagAbsent = 7;
// Characters of a "BidiFunc" value that are looked at ("255" and room to
// see that a longer value is too long).
constexpr DWORD kBidiFuncTextCch = 8;

// The configuration-sync component of a build, by build feature bit; the
// first row whose bit is set is the build's.
struct ConfigSyncModule {
    uint32_t featureBit;
    const WCHAR* switchName;  // 4-byte value under CONFIG_SYNC_REGISTRY_KEY
    const WCHAR* moduleName;  // file in the system directory
};
const ConfigSyncModule kConfigSyncModules[] = {
    {7, TEXT("NWBIDI_FLG"), TEXT("NWBIDISS.dll")},
    {0, TEXT("TIVLEN_FLG"), TEXT("TIVLENSV.dll")},
};

const ConfigSyncModule* build_module() {
    for (const ConfigSyncModule& m : kConfigSyncModules)
        if (OptTestFeatureBit(m.featureBit)) return &m;
    return nullptr;
}

bool usable(const DriverContext* ctx) { return ctx != nullptr && ctx->work != nullptr && ctx->values != nullptr; }

// The printer's place in the flags INI: the file and the section (a copy of
// the printer-name slot, so that it survives the slot being pointed
// elsewhere).
struct FlagsIniPlace {
    WCHAR path[MAX_PATH];
    WCHAR section[MAX_PATH];
};

bool find_flags_ini(DriverContext* ctx, FlagsIniPlace* place) {
    place->path[0] = 0;
    place->section[0] = 0;
    if (ctx == nullptr || ctx->work == nullptr) return false;
    if (!StgGetFlagsIniPath(place->path, MAX_PATH, ctx)) return false;
    lstrcpynW(place->section, OptGetPrinterName(ctx), MAX_PATH);
    return place->section[0] != 0;
}

// A "BidiFunc" text: empty is 0, otherwise one to three decimal digits of
// at most 255.
bool parse_bidi_func(const WCHAR* text, DWORD* out) {
    DWORD value = 0;
    int digits = 0;
    for (const WCHAR* p = text; *p != 0; ++p, ++digits) {
        if (*p < TEXT('0') || *p > TEXT('9') || digits == 3) return false;
        value = value * 10 + static_cast<DWORD>(*p - TEXT('0'));
    }
    if (value > 0xFF) return false;
    *out = value;
    return true;
}

// qdmBidiFunc := "BidiFunc" of section in file.
BOOL read_bidi_func(const WCHAR* file, const WCHAR* section, DriverContext* ctx) {
    if (!usable(ctx) || !StgHasDriveLetter(file) || section == nullptr || section[0] == 0) return FALSE;
    WCHAR text[kBidiFuncTextCch] = {};
    StgIniReadString(section, kBidiFunc, TEXT(""), text, kBidiFuncTextCch, file);
    DWORD value = 0;
    if (!parse_bidi_func(text, &value)) return FALSE;
    OptSetItemValue(ctx, ITEM_qdmBidiFunc, value);
    return TRUE;
}

BOOL write_flag_key(DriverContext* ctx, const WCHAR* key, BOOL on) {
    FlagsIniPlace place;
    if (!find_flags_ini(ctx, &place)) return FALSE;
    return StgIniWriteString(place.section, key, on ? TEXT("1") : TEXT("0"), place.path);
}

BOOL write_bidi_func_key(const FlagsIniPlace& place, DWORD value) {
    WCHAR text[kBidiFuncTextCch];
    wsprintfW(text, TEXT("%u"), static_cast<unsigned>(value & 0xFF));
    return StgIniWriteString(place.section, kBidiFunc, text, place.path);
}

DWORD bidi_func_of(const DriverContext* ctx) {
    return static_cast<DWORD>(OptGetItemValue(ctx, ITEM_qdmBidiFunc, nullptr)) & 0xFF;
}

// Moves the device items the context now holds into printer data, with
// the flags that say they are there. 1 when every write succeeded.
bool move_to_printer_data(DriverContext* ctx) {
    if (!StgSaveItems(ctx->printer, ctx, VALUE_SECTION_PRINTER, STG_SAVE_FORCE | STG_SAVE_DEVICE_ITEMS)) return false;
    if (!StgWriteBidiFuncData(ctx->printer, bidi_func_of(ctx), ctx)) return false;
    DWORD flag = 0;
    StgReadBidiFlagData(ctx->printer, &flag, ctx);
    return StgWriteBidiFlagData(ctx->printer, flag | 1, ctx) != 0;
}

}  // namespace

// ---------------------------------------------------------------- printer data

BOOL StgReadBidiFlagData(HANDLE printer, DWORD* out, DriverContext*) {
    return StgReadPrinterDword(printer, kBidiFlag, out);
}

BOOL StgIsBidiFlagSet(HANDLE printer, DriverContext* ctx) {
    DWORD flag = 0;
    return StgReadBidiFlagData(printer, &flag, ctx) && (flag & 1) != 0;
}

BOOL StgWriteBidiFlagData(HANDLE printer, DWORD value, DriverContext*) {
    return StgWritePrinterDataBinary(printer, &value, sizeof value, kBidiFlag);
}

BOOL StgWriteBidiFuncData(HANDLE printer, DWORD value, DriverContext*) {
    const uint8_t low = static_cast<uint8_t>(value & 0xFF);
    return StgWritePrinterDataBinary(printer, &low, sizeof low, kBidiFunc);
}

BOOL StgCanWriteBidiFlagData(DriverContext* ctx) {
    if (ctx == nullptr) return FALSE;
    DWORD flag = 0;
    DWORD type = 0;
    if (!StgReadPrinterDword(ctx->printer, kBidiFlag, &flag, &type)) return FALSE;
    return StgWritePrinterDataTyped(ctx->printer, &flag, sizeof flag, type, kBidiFlag);
}

// ---------------------------------------------------------------- flags INI

BOOL StgGetFlagsIniPath(WCHAR* dst, DWORD size, DriverContext* ctx) {
    if (dst == nullptr || size == 0) return FALSE;
    dst[0] = 0;
    if (ctx == nullptr) return FALSE;
    StgBuildCommonSettingsPath(dst, size, FLAGS_INI_NAME, ctx);
    if (StgHasDriveLetter(dst)) return TRUE;
    dst[0] = 0;
    return FALSE;
}

BOOL StgLoadFlagsIni(DriverContext* ctx) {
    FlagsIniPlace place;
    if (!usable(ctx) || !find_flags_ini(ctx, &place)) return FALSE;
    const BOOL imported = StgImportRestoreFile(ctx->printer, place.path, RST_CLASS_DEVICE, ctx);
    read_bidi_func(place.path, place.section, ctx);
    return imported;
}

BOOL StgImportFlagsFromFile(const WCHAR* file, DriverContext* ctx) {
    if (!usable(ctx) || !StgHasDriveLetter(file)) return FALSE;
    const BOOL imported = StgImportRestoreFile(ctx->printer, file, RST_CLASS_DEVICE, ctx);
    StgReadBidiFuncFromFile(file, ctx);
    return imported;
}

BOOL StgReadBidiFuncFromFile(const WCHAR* file, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    return read_bidi_func(file, OptGetPrinterName(ctx), ctx);
}

BOOL StgReadFlagsIniBidiFunc(DriverContext* ctx) {
    FlagsIniPlace place;
    if (!usable(ctx) || !find_flags_ini(ctx, &place)) return FALSE;
    return read_bidi_func(place.path, place.section, ctx);
}

BOOL StgSaveFlagsIni(DriverContext* ctx) {
    FlagsIniPlace place;
    if (!usable(ctx) || !find_flags_ini(ctx, &place)) return FALSE;
    StgLockSettings(ctx);
    BOOL ok = StgExportRestoreFile(ctx->printer, place.path, RST_CLASS_DEVICE, ctx);
    if (ok) ok = StgIniWriteString(place.section, kBidiFlag, TEXT("1"), place.path);
    if (ok) ok = write_bidi_func_key(place, bidi_func_of(ctx));
    if (ok) ok = StgIniWriteString(place.section, kBidiExFlag, TEXT("1"), place.path);
    StgUnlockSettings(ctx);
    return ok;
}

BOOL StgClearFlagsIniSection(DriverContext* ctx) {
    FlagsIniPlace place;
    if (!find_flags_ini(ctx, &place)) return FALSE;
    if (!StgFileExists(place.path)) return TRUE;
    return StgIniWriteString(place.section, nullptr, nullptr, place.path);
}

BOOL StgHasFlagsIniBidiFlag(DriverContext* ctx) {
    FlagsIniPlace place;
    if (!find_flags_ini(ctx, &place)) return FALSE;
    return StgIniReadInt(place.section, kBidiFlag, kBidiFlagAbsent, place.path) !=
           static_cast<UINT>(kBidiFlagAbsent);
}

BOOL StgGetFlagsIniBidiFlag(DriverContext* ctx) {
    FlagsIniPlace place;
    if (!find_flags_ini(ctx, &place)) return FALSE;
    return StgIniReadInt(place.section, kBidiFlag, 0, place.path) != 0;
}

BOOL StgSetFlagsIniBidiFlag(DriverContext* ctx, BOOL on) { return write_flag_key(ctx, kBidiFlag, on); }

BOOL StgSetFlagsIniBidiExFlag(DriverContext* ctx, BOOL on) { return write_flag_key(ctx, kBidiExFlag, on); }

BOOL StgSetFlagsIniBidiFunc(DriverContext* ctx, DWORD value) {
    FlagsIniPlace place;
    if (!find_flags_ini(ctx, &place)) return FALSE;
    return write_bidi_func_key(place, value);
}

// The handler fills the flags INI row of the configuration-sync file table.
static_assert(std::is_same_v<decltype(&StgApplyReceivedFlagsFile), ConfigSyncFileHandler>);

BOOL StgApplyReceivedFlagsFile(const WCHAR* localPath, ConfigSyncApi* api, DriverContext* ctx,
                               const ConfigSyncFileEntry*) {
    if (!usable(ctx) || api == nullptr || !StgHasDriveLetter(localPath) || !StgFileExists(localPath)) return FALSE;
    // The server's name is outside input: it must end inside its field.
    const size_t cch = wcsnlen_s(api->serverPrinterName, CONFIG_SYNC_NAME_CCH);
    if (cch == 0 || cch >= CONFIG_SYNC_NAME_CCH) return FALSE;
    WCHAR serverSection[CONFIG_SYNC_NAME_CCH];
    lstrcpynW(serverSection, api->serverPrinterName, CONFIG_SYNC_NAME_CCH);
    StgNormaliseSectionName(serverSection);
    FlagsIniPlace place;
    if (!find_flags_ini(ctx, &place)) return FALSE;

    StgLockSettings(ctx);
    BOOL result = FALSE;
    if (StgIniReadInt(serverSection, kBidiFlag, kBidiFlagAbsent, localPath) == static_cast<UINT>(kBidiFlagAbsent)) {
        // The server keeps no record for the printer: neither do we.
        result = StgClearFlagsIniSection(ctx);
    } else {
        lstrcpynW(ctx->work->printerName, serverSection, MAX_PATH);
        StgImportFlagsFromFile(localPath, ctx);
        const bool taken = OptGetRestoreResult(ctx) == RST_OK;
        lstrcpynW(ctx->work->printerName, place.section, MAX_PATH);
        result = taken && StgSaveFlagsIni(ctx);
        if (result) {
            // Markers for the printer interface; an ordinary user may not
            // write printer data, so neither decides the answer.
            const DWORD one = 1;
            StgWritePrinterDataBinary(ctx->printer, &one, sizeof one, kPresetRefresh);
            const WCHAR* settingsIni = OptGetSettingsIniPath(ctx);
            if (StgHasDriveLetter(settingsIni)) StgIniWriteString(place.section, kPresetRefresh, TEXT("1"), settingsIni);
        }
    }
    StgUnlockSettings(ctx);
    return result;
}

BOOL StgTakeOverFlagsIni(DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    if (OptGetItemValue(ctx, ITEM_qdmServerClientMode, nullptr) == 1) return TRUE;
    if (!StgGetFlagsIniBidiFlag(ctx)) return TRUE;

    StgLockSettings(ctx);
    const uint32_t restoreBefore = OptGetRestoreResult(ctx);
    StgLoadFlagsIni(ctx);
    BOOL result = OptGetRestoreResult(ctx) == RST_OK;
    // The renderer only reads: it never moves the items to printer data nor
    // deletes the section.
    if (result && CoreGetFlavour() != CoreFlavour::Renderer && StgCanWriteBidiFlagData(ctx))
        result = move_to_printer_data(ctx) && StgClearFlagsIniSection(ctx);
    // A new context carries no restore error of its own.
    OptSetRestoreResult(ctx, restoreBefore);
    StgUnlockSettings(ctx);
    return result;
}

// ---------------------------------------------------------------- configuration sync

WCHAR* StgGetConfigSyncModulePath(WCHAR* dst, DWORD size, DriverContext*) {
    if (dst == nullptr || size == 0) return dst;
    const ConfigSyncModule* module = build_module();
    if (module == nullptr) {
        dst[0] = 0;
        return dst;
    }
    return StgBuildSystemPath(dst, size, module->moduleName);
}

BOOL StgIsConfigSyncEnabled(DriverContext* ctx) {
    const ConfigSyncModule* module = build_module();
    if (module == nullptr) return FALSE;
    DWORD value = 0;
    DWORD size = 0;
    DWORD type = 0;
    if (!StgReadHklmValue(CONFIG_SYNC_REGISTRY_KEY, module->switchName, &value, sizeof value, &size, &type))
        return FALSE;
    if (size != sizeof value || (type != REG_DWORD && type != REG_BINARY) || value != 1) return FALSE;
    WCHAR path[MAX_PATH];
    StgGetConfigSyncModulePath(path, MAX_PATH, ctx);
    return path[0] != 0 && StgFileExists(path);
}

BOOL StgReadConfigSyncConnection(HANDLE printer, DWORD* out, DriverContext*) {
    return StgReadPrinterDword(printer, kConnection, out);
}

int StgGetConfigSyncState(DriverContext* ctx) {
    HANDLE printer = ctx != nullptr ? ctx->printer : nullptr;
    if (!StgQueryTerminalServer(printer) || !StgIsConfigSyncEnabled(ctx)) return CONFIG_SYNC_OFF;
    DWORD connection = 0;
    return StgReadConfigSyncConnection(printer, &connection, ctx) && connection == 1 ? CONFIG_SYNC_CONNECTED
                                                                                     : CONFIG_SYNC_NOT_CONNECTED;
}
