// Fuzz target: the settings files a user or an administrator can hand the
// driver, each imported through the core's own entry points on a context
// of the sample printer "P1":
//   0 the settings INI (C:\_quma\QM52T417.ini): loaded by context creation,
//     then sections 3 and 1 saved back;
//   1 the flags INI (C:\_quma\QM00T171.ini): taken over by context creation,
//     then loaded, read and imported again and saved;
//   2 a restore file (C:\_quma\QMFUZZ.rsr): imported in the class byte 1
//     picks;
//   3 a default restore file (C:\_quma\QMFUZZ.rsd, named by "DefaultRst"):
//     its disable list, conditions and watermark rule asked, the preset
//     list refreshed, its presets installed and a restore file rebuilt
//     from it.
//
// Input: byte 0 picks the file (modulo 4), byte 1 the restore class
// (modulo the table below), the rest is the file.
//
// Besides faults, the target stops on stored data that a settings file must
// never reach: the printer data of the lock items (10386-10434) and of the
// logging policy (10275), which only an administrator's own save writes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_machine.h"
#include "settings/settings.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_default_restore.h"
#include "settings/stg_restore.h"

namespace {

const WCHAR kSettingsIni[] = u"C:\\_quma\\QM52T417.ini";
const WCHAR kFlagsIni[] = u"C:\\_quma\\QM00T171.ini";
const WCHAR kRestoreFile[] = u"C:\\_quma\\QMFUZZ.rsr";
const WCHAR kDefaultRestoreFile[] = u"C:\\_quma\\QMFUZZ.rsd";

// Host paths of the four files, in the order of the selector byte.
const char* const kHostFiles[] = {"C/_quma/QM52T417.ini", "C/_quma/QM00T171.ini", "C/_quma/QMFUZZ.rsr",
                                  "C/_quma/QMFUZZ.rsd"};

// The restore classes an import may be asked for.
const DWORD kRestoreClasses[] = {0,
                                 RST_CLASS_PRESET,
                                 RST_CLASS_QUALITY,
                                 RST_CLASS_STAMP,
                                 RST_CLASS_SIZE,
                                 RST_CLASS_DEVICE,
                                 RST_CLASS_SOURCE_SIZE,
                                 RST_FIXED_SECTION,
                                 RST_CLASS_WORK,
                                 RST_LANGUAGE_LEVEL,
                                 RST_CLASS_MODEL_TEXT,
                                 RST_CLASS_PRESET | RST_SILENT};

// The protected printer-data values as set-up left them: name, bytes.
std::vector<std::pair<std::u16string, std::string>>& protected_values() {
    static std::vector<std::pair<std::u16string, std::string>> values;
    return values;
}

std::string read_value(HANDLE printer, const std::u16string& name) {
    DWORD type = 0;
    DWORD needed = 0;
    std::string bytes(4096, '\0');
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(name.c_str()), &type, reinterpret_cast<LPBYTE>(bytes.data()),
                        static_cast<DWORD>(bytes.size()), &needed) != ERROR_SUCCESS)
        return "<absent>";
    bytes.resize(needed);
    return std::to_string(type) + ":" + bytes;
}

bool record_protected_values(FuzzMachine* machine) {
    DriverContext* ctx = machine->CreateContext();
    if (ctx == nullptr) return false;
    for (uint32_t i = 0; i < ctx->items->count; ++i) {
        const ItemRecord& row = ctx->items->rows[i];
        const bool guarded = row.id == 10275 || (row.id >= 10386 && row.id <= 10434);
        if (guarded && row.store == ITEM_STORE_PRINTER_DATA && row.key != nullptr)
            protected_values().emplace_back(row.key, read_value(machine->printer(), row.key));
    }
    OptReleaseContext(ctx, 5);
    return !protected_values().empty();
}

void import_settings_ini(FuzzMachine* machine, DriverContext* ctx) { StgSaveSections3And1(machine->printer(), ctx); }

void import_flags_ini(FuzzMachine*, DriverContext* ctx) {
    StgLoadFlagsIni(ctx);
    StgReadBidiFuncFromFile(kFlagsIni, ctx);
    StgImportFlagsFromFile(kFlagsIni, ctx);
    StgSaveFlagsIni(ctx);
}

void import_default_restore(FuzzMachine*, DriverContext* ctx) {
    StgIsRestoreFileEnabled(kDefaultRestoreFile, ctx);
    StgEvalRestoreConditions(kDefaultRestoreFile, ctx);
    StgCheckRestoreWatermarkRule(kDefaultRestoreFile, ctx);
    StgRefreshPresetList(ctx, nullptr);
    StgInstallDefaultPresets(kDefaultRestoreFile, nullptr, PRESET_INST_ADD | PRESET_INST_CHECK | PRESET_INST_SYNC,
                             ctx, 0, nullptr);
    StgRewriteRestoreFile(kRestoreFile, kDefaultRestoreFile, 0, ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMachine machine("settings", record_protected_values);
    if (!machine.ok()) std::abort();
    machine.Reset(true);
    FuzzInput input(data, size);
    const uint8_t kind = input.Byte() % std::size(kHostFiles);
    const DWORD restoreClass = kRestoreClasses[input.Byte() % std::size(kRestoreClasses)];
    if (!machine.WriteHostFile(kHostFiles[kind], input.Rest())) std::abort();
    if (kind == 3 && !WritePrivateProfileStringW(u"P1", u"DefaultRst", kDefaultRestoreFile, kSettingsIni)) std::abort();
    DriverContext* ctx = machine.CreateContext();
    if (ctx == nullptr) return 0;
    switch (kind) {
    case 0: import_settings_ini(&machine, ctx); break;
    case 1: import_flags_ini(&machine, ctx); break;
    case 2: StgImportRestoreFile(machine.printer(), kRestoreFile, restoreClass, ctx); break;
    default: import_default_restore(&machine, ctx); break;
    }
    OptReleaseContext(ctx, 5);
    for (const auto& [name, bytes] : protected_values()) {
        if (read_value(machine.printer(), name) == bytes) continue;
        std::fprintf(stderr, "fuzz_settings: a settings file changed the printer data %s\n",
                     std::string(name.begin(), name.end()).c_str());
        std::abort();
    }
    return 0;
}
