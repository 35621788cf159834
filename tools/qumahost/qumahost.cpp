// qumahost: plays spooler, graphics engine and application around the three
// driver libraries on one simulated machine.
//
//   qumahost install ROOT   lay out a machine root, copy the driver files into
//                           its driver directory, register "QUMA Sample Driver"
//                           and the printer "QUMA Sample", let the driver's
//                           interface library set the printer up and keep
//                           the driver's default device mode as the printer's
//     [--model FILE]        with FILE as the driver's data file in place of
//                           the sample's description file
//   qumahost show ROOT      show the installed printer, its driver files and
//                           what each built library exports
//   qumahost print ROOT OUT print a job on "QUMA Sample" through the renderer
//     [--pages N] [--doc NAME] and write the stream its output module got to OUT;
//     [--user NAME]         the job submitted by NAME, with the job-control
//                           module holding NAME as the job's user ID;
//     [--escape CODE=VALUE] a printer escape the application sends (repeatable);
//     [--devmode FILE]      the job's device mode (as devmode --out writes it;
//                           without it the one DocumentPropertiesW gives a
//                           program: the printer's with the user's preferences)
//     [--preferences]       the job's device mode is the user's printing
//                           preferences as the spooler keeps them, as they are
//     [--copies N]          the copy count the application sets (SETCOPYCOUNT);
//     [--page N=ORIENTATION[,PAPER[,SOURCE]]] a reset of the device context
//                           before page N (ResetDC), repeatable;
//     [--cancel-after N]    the application cancels after N pages (AbortDoc)
//   qumahost job OUT        list a job file's blocks and its header text
//   qumahost model ROOT     open the printer's compiled model as the API
//                           library does (compiling the data file and writing
//                           its cache file, or loading that file), summarise
//                           its features, then change one option and show
//                           what the rules did
//   qumahost model ROOT --check  check the compiled model for rules that hold
//                           one way only, settings no command writes and
//                           buttons without an action; exit 1 on any finding
//                           (qumahost_check.cpp)
//   qumahost spooler ROOT   ask the stand-in spooler for the printer's device
//                           mode size, which it answers by loading the
//                           driver's interface library and calling it
//   qumahost devmode ROOT   the printer's device mode through DocumentPropertiesW,
//     [--out FILE]          field by field; --set merges NAME=VALUE settings
//     [--set NAME=VALUE ...] as a program without a window does; --again
//     [--again NAME=VALUE ...] merges that result once more in the same
//     [--convert]           process, marking only the fields it names;
//                           --convert shows the NT 3.51 layout of
//                           DrvConvertDevMode
//   qumahost caps ROOT [INDEX]  the capabilities through DeviceCapabilitiesW
//   qumahost api ROOT VERB...   the application interfaces of the installed
//                           qumaexc library (verbs in qumahost_api.cpp)
//   qumahost sheet ROOT [--doc|--prefs|--device] [--snap DIR] SCRIPT  a
//                           property-sheet session through the sheet harness
//                           (--prefs: the document sheet as the printing
//                           preferences open it), SCRIPT played as
//                           the user (a comma list or @FILE: apply, ok, cancel,
//                           page ID, show, press ID, help, answer BUTTON, pick ID
//                           TEXT|#N, click ID, type ID TEXT, clear ID, focus ID,
//                           scroll ID CODE [POS], snap, key ID [MOD+]VK, paste ID
//                           TEXT, hover ID, clickat ID X Y, wait MS, file
//                           NAME|cancel, dialog ID, rclick ID
//                           [[MOD+]...double] (with the tail a right double
//                           click, the modifiers held), menu CMD: the
//                           popup menu the step before showed takes the
//                           command CMD); the steps after a press that opens
//                           the preset maintenance, summary or save-preset
//                           dialog, or the dialog a dialog step named (also
//                           when an apply or ok opens it), play in it (press,
//                           type, clear, pick, click, focus, answer, show,
//                           snap, ok, cancel, and dialog for a dialog it
//                           opens in turn); a file dialog plays file, snap
//                           and answer steps; leading answer steps answer the boxes
//                           shown while the sheet opens; shows the
//                           pages, the controls listed, boxes, help calls,
//                           snapshots (PNG files in DIR), the tooltips hovered,
//                           the result and the device mode the sheet left
//   qumahost export ROOT DIR  the printer's settings saved into DIR\QUMA
//                           Sample.rst with the settings export package beside
//                           it (list file and package folder), as the
//                           interface library's file dialog saves them
//   qumahost event ROOT EVENT  a printer event (add-connection,
//                           delete-connection, initialise, delete) or the
//                           driver upgrade (upgrade) played on the interface
//                           library as the spooler plays it (qumahost_event.cpp)
//   qumahost link ROOT AT TARGET [--dir]  the machine's user lays a symbolic
//                           link at AT naming TARGET, as a plain user may
//
// Reads the built libraries from the build folder and the sample model files
// from models/sample; writes only under ROOT (model: the cache file beside
// the data file, and the printer's settings files).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core_process.h"
#include "model/mdl_build.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "model/model.h"
#include "option/opt_checks.h"
#include "option/option.h"
#include "plat_test.h"
#include "qumahost_api.h"
#include "qumahost_check.h"
#include "qumahost_devmode.h"
#include "qumahost_event.h"
#include "qumahost_export.h"
#include "qumahost_sheet.h"
#include "qumahost_job.h"
#include "qumahost_root.h"
#include "sample_install.h"
#include "settings/settings.h"
#include "windows.h"
#include "winddiui.h"

namespace {

// Exports each library must have once it is complete, to show progress.
const char* const kGrExports[] = {"DllMain", "DrvEnableDriver", "DrvDisableDriver", "DrvQueryDriverInfo", nullptr};
const char* const kUiExports[] = {"DllMain",
                                  "DrvDocumentPropertySheets",
                                  "DrvDevicePropertySheets",
                                  "DrvDocumentEvent",
                                  "DrvPrinterEvent",
                                  "DrvDeviceCapabilities",
                                  "DrvConvertDevMode",
                                  "DrvUpgradePrinter",
                                  "DevQueryPrintEx",
                                  "DrvDocumentProperties",
                                  "DrvAdvancedDocumentProperties",
                                  "PrinterProperties",
                                  nullptr};
const char* const kExcExports[] = {"DllMain",          "QUMADrvCheckAPIVer",   "QUMADrvEnable",
                                   "QUMADrvDisable",   "QUMADrvInit",          "QUMADrvGetDevmode",
                                   "QUMADrvGetDevmodeEx", "QUMADrvGetCaps",    "QUMADrvSetStatus",
                                   "QUMADrvGetStatus", "QUMADrvSaveQualityData", "QUMADrvRestoreQualityData",
                                   "QUMADrvGetLastError", "ExcGetIniFileName", "ExcGetDriverDevmode",
                                   "ExcGetExclusive",  "ExcFreeExclusive",     "ExcGetPrinterOption",
                                   "ExcGetPrinterValue", "ExcGetWaterMarkList", "ExcSetCommandBase",
                                   "ExcGetCommandBase", "ExcUpdateCommand",    "ExcGetCommandChange",
                                   "ExcGetCommandValue", nullptr};

void print_line(const std::string& line) { std::printf("%s\n", line.c_str()); }

// The printer's device mode, as the spooler has it for a printer added
// without one: the interface library's driver default (DrvConvertDevMode
// with CDM_DRIVER_DEFAULT, asked for its size first), kept as the printer's
// device mode (SetPrinterW level 8). For a printer that has none yet the
// library sets the printer up for it, with the paper of the machine's locale.
bool keep_driver_default_devmode(HMODULE ui, LPWSTR name) {
    using ConvertFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
    auto convert = reinterpret_cast<ConvertFn>(reinterpret_cast<void*>(GetProcAddress(ui, "DrvConvertDevMode")));
    if (convert == nullptr) {
        std::fprintf(stderr, "qumahost: qumaui.dll has no DrvConvertDevMode\n");
        return false;
    }
    LONG size = 0;
    convert(name, nullptr, nullptr, &size, CDM_DRIVER_DEFAULT);
    if (size < static_cast<LONG>(sizeof(DEVMODEW))) {
        std::fprintf(stderr, "qumahost: the driver default device mode has no size (%ld, error %u)\n",
                     static_cast<long>(size), GetLastError());
        return false;
    }
    std::vector<BYTE> dm(static_cast<size_t>(size), 0);
    if (!convert(name, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), &size, CDM_DRIVER_DEFAULT)) {
        std::fprintf(stderr, "qumahost: the driver default device mode failed (error %u)\n", GetLastError());
        return false;
    }
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    bool kept = OpenPrinterW(name, &printer, &access) != FALSE;
    if (kept) {
        PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(dm.data())};
        kept = SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&info), 0) != FALSE;
        ClosePrinter(printer);
    }
    if (!kept) {
        std::fprintf(stderr, "qumahost: the spooler did not keep the printer's device mode (error %u)\n",
                     GetLastError());
        return false;
    }
    std::printf("printer's device mode: the driver default of qumaui (paper %d)\n",
                reinterpret_cast<const DEVMODEW*>(dm.data())->dmPaperSize);
    return true;
}

// What the spooler does once a printer was added and its driver installed:
// the interface library's printer event "initialise" (its set-up run), the
// printer's device mode from the library's driver default, then the
// library's driver upgrade.
bool run_printer_setup() {
    WCHAR path[MAX_PATH] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumaui.dll";
    HMODULE ui = LoadLibraryW(path);
    if (ui == nullptr) {
        std::fprintf(stderr, "qumahost: qumaui.dll cannot be loaded (error %u)\n", GetLastError());
        return false;
    }
    using PrinterEventFn = BOOL (*)(LPWSTR, int, DWORD, LPARAM);
    using UpgradeFn = BOOL (*)(DWORD, LPBYTE);
    auto event = reinterpret_cast<PrinterEventFn>(reinterpret_cast<void*>(GetProcAddress(ui, "DrvPrinterEvent")));
    auto upgrade = reinterpret_cast<UpgradeFn>(reinterpret_cast<void*>(GetProcAddress(ui, "DrvUpgradePrinter")));
    std::u16string name(kSamplePrinterName);
    bool ok = event != nullptr && upgrade != nullptr;
    if (ok && !event(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0)) {
        std::fprintf(stderr, "qumahost: the printer set-up failed (error %u)\n", GetLastError());
        ok = false;
    }
    if (ok) {
        std::printf("printer set-up run by qumaui (printer event \"initialise\")\n");
        ok = keep_driver_default_devmode(ui, name.data());
    }
    if (ok) {
        DRIVER_UPGRADE_INFO_1 info = {name.data(), path};
        if (!upgrade(1, reinterpret_cast<LPBYTE>(&info))) {
            std::fprintf(stderr, "qumahost: the driver upgrade failed (error %u)\n", GetLastError());
            ok = false;
        } else {
            std::printf("driver upgrade run by qumaui\n");
        }
    }
    FreeLibrary(ui);
    return ok;
}

// install ROOT [--model FILE]: FILE (a host path) is installed as the
// driver's data file in place of the sample's, before the printer is set up.
int install(int argc, char** argv) {
    const char* root = argv[2];
    const char* model = nullptr;
    if (argc == 5 && std::strcmp(argv[3], "--model") == 0) {
        model = argv[4];
    } else if (argc != 3) {
        std::fprintf(stderr, "qumahost: install takes ROOT [--model FILE]\n");
        return 2;
    }
    if (model != nullptr && !std::filesystem::is_regular_file(model)) {
        std::fprintf(stderr, "qumahost: no description file %s\n", model);
        return 1;
    }
    if (!PlatSetRoot(root)) {
        std::fprintf(stderr, "qumahost: cannot make the machine root %s\n", root);
        return 1;
    }
    HANDLE installed = nullptr;
    if (OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &installed, nullptr)) {
        ClosePrinter(installed);
        std::fprintf(stderr, "qumahost: printer \"%s\" is installed in %s already\n",
                     SampleNarrow(kSamplePrinterName).c_str(), root);
        return 1;
    }
    std::printf("machine root: %s\n", PlatGetRoot());
    std::string error;
    if (!SampleInstallDriver(print_line, &error)) {
        std::fprintf(stderr, "qumahost: %s\n", error.c_str());
        return 1;
    }
    if (model != nullptr) {
        const std::string dataFile = std::string(PlatGetRoot()) + "/C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.QPD";
        std::error_code copyError;
        if (!std::filesystem::copy_file(model, dataFile, std::filesystem::copy_options::overwrite_existing, copyError)) {
            std::fprintf(stderr, "qumahost: cannot install %s as the data file: %s\n", model, copyError.message().c_str());
            return 1;
        }
        std::printf("model %s installed as the data file QMSAMPLE.QPD\n", model);
    }
    if (!SampleAddPrinter(kSamplePrinterName, print_line, &error)) {
        std::fprintf(stderr, "qumahost: %s\n", error.c_str());
        return 1;
    }
    return run_printer_setup() ? 0 : 1;
}

// Fetches a spooler record with the size protocol.
template <class Call>
std::vector<BYTE> query(Call call) {
    DWORD needed = 0;
    call(nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    if (needed == 0 || !call(buf.data(), needed, &needed)) buf.clear();
    return buf;
}

void show_library(const WCHAR* path, const char* const* exports) {
    HMODULE module = LoadLibraryW(path);
    if (module == nullptr) {
        std::printf("    %s: cannot be loaded (error %u)\n", SampleNarrow(path).c_str(), GetLastError());
        return;
    }
    std::string present, pending;
    for (const char* const* e = exports; *e != nullptr; ++e) {
        std::string& list = GetProcAddress(module, *e) != nullptr ? present : pending;
        list += list.empty() ? "" : " ";
        list += *e;
    }
    std::printf("    %s: loaded\n      exports: %s\n", SampleNarrow(path).c_str(), present.empty() ? "(none)" : present.c_str());
    if (!pending.empty()) std::printf("      not yet: %s\n", pending.c_str());
    FreeLibrary(module);
}

int show(const char* root) {
    if (!HostOpenRoot(root)) return 1;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) {
        std::fprintf(stderr, "qumahost: printer \"%s\" is not installed (error %u)\n", SampleNarrow(kSamplePrinterName).c_str(),
                     GetLastError());
        return 1;
    }
    std::vector<BYTE> p2 = query([&](LPBYTE b, DWORD cb, LPDWORD need) { return GetPrinterW(printer, 2, b, cb, need); });
    std::vector<BYTE> d3 = query(
        [&](LPBYTE b, DWORD cb, LPDWORD need) { return GetPrinterDriverW(printer, nullptr, 3, b, cb, need); });
    ClosePrinter(printer);
    if (p2.empty() || d3.empty()) {
        std::fprintf(stderr, "qumahost: cannot read the printer's records (error %u)\n", GetLastError());
        return 1;
    }
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(p2.data());
    const auto* di = reinterpret_cast<const DRIVER_INFO_3W*>(d3.data());
    std::printf("printer \"%s\"\n  port %s, driver \"%s\", stored device mode: %s\n", SampleNarrow(pi->pPrinterName).c_str(),
                SampleNarrow(pi->pPortName).c_str(), SampleNarrow(pi->pDriverName).c_str(), pi->pDevMode ? "yes" : "none yet");
    std::printf("driver \"%s\" (version %u, %s)\n", SampleNarrow(di->pName).c_str(), di->cVersion,
                SampleNarrow(di->pEnvironment).c_str());
    const struct {
        const char* label;
        const WCHAR* path;
    } files[] = {{"renderer", di->pDriverPath}, {"interface", di->pConfigFile}, {"data file", di->pDataFile}};
    for (const auto& f : files) {
        bool there = GetFileAttributesW(f.path) != INVALID_FILE_ATTRIBUTES;
        std::printf("  %-10s %s%s\n", f.label, SampleNarrow(f.path).c_str(), there ? "" : "  (missing)");
    }
    for (const WCHAR* dep = di->pDependentFiles; dep != nullptr && *dep != 0; dep += std::char_traits<char16_t>::length(dep) + 1)
        std::printf("  %-10s %s\n", "dependent", SampleNarrow(dep).c_str());

    std::printf("libraries:\n");
    show_library(di->pDriverPath, kGrExports);
    show_library(di->pConfigFile, kUiExports);
    for (const WCHAR* dep = di->pDependentFiles; dep != nullptr && *dep != 0; dep += std::char_traits<char16_t>::length(dep) + 1)
        show_library(dep, kExcExports);
    return 0;
}

// ---------------------------------------------------------------- model

// A table name without its "QPD_" prefix, or the number when there is none.
std::string short_name(const char* name, uint32_t number) {
    if (name == nullptr) return "#" + std::to_string(number);
    return std::strncmp(name, "QPD_", 4) == 0 ? name + 4 : name;
}
std::string feature_name(uint16_t symbol) {
    const SymbolEntry* e = OptFindSymbol(symbol);
    return short_name(e != nullptr ? e->name : nullptr, symbol);
}
std::string item_name(const DriverContext* ctx, uint16_t itemId) {
    const WCHAR* name = OptGetItemName(ctx, itemId);
    return name != nullptr ? SampleNarrow(name) : "#" + std::to_string(itemId);
}
std::string choice_name(uint16_t itemId, uint32_t value) {
    const EnumeratorEntry* e = value <= 0xFFFF ? OptFindEnumerator(itemId, static_cast<uint16_t>(value)) : nullptr;
    return e != nullptr ? short_name(e->name, value) : std::to_string(value);
}

// The base nodes of the model that are their feature's node, in list order.
std::vector<const ModelNode*> feature_nodes(const DriverContext* ctx) {
    std::vector<const ModelNode*> nodes;
    for (const uint8_t* n = MdlReadRef(ctx->image, MDL_HDR_NODE_LIST); n != nullptr; n = MdlReadRef(n, MDL_NODE_NEXT)) {
        const auto* node = reinterpret_cast<const ModelNode*>(n);
        if (MdlReadU16(n, MDL_NODE_VARIANT) == 0 && MdlFindFeatureNode(MdlReadU16(n, MDL_NODE_FEATURE_ID), ctx) == node)
            nodes.push_back(node);
    }
    return nodes;
}

std::vector<uint32_t> choice_values(const DriverContext* ctx, uint16_t featureId) {
    std::vector<uint32_t> values;
    for (const uint8_t* c = reinterpret_cast<const uint8_t*>(MdlGetFeatureChoiceList(featureId, ctx, nullptr)); c != nullptr;
         c = MdlReadRef(c, MDL_CHOICE_NEXT))
        values.push_back(MdlReadU16(c, MDL_CHOICE_VALUE));
    return values;
}

// What the rules say about every choice of every feature with rules: per
// entry its feature, its choice ("(whole feature)" for the feature's own
// judges) and "excluded", "greyed", "excluded, greyed" or "available".
struct RuleState {
    std::vector<std::string> features;
    std::vector<std::string> choices;
    std::vector<std::string> states;
};
RuleState rule_state(DriverContext* ctx, const std::vector<const ModelNode*>& nodes) {
    RuleState s;
    for (const ModelNode* node : nodes) {
        if (MdlGetNodeRules(node) == nullptr) continue;
        const uint16_t id = MdlReadU16(node, MDL_NODE_FEATURE_ID);
        const uint16_t symbol = MdlReadU16(node, MDL_NODE_SYMBOL);
        std::vector<uint32_t> values = choice_values(ctx, id);
        values.insert(values.begin(), 0u);  // the feature itself
        for (uint32_t v : values) {
            const int excluded = MdlIsChoiceExcluded(node, v, ctx);
            const int greyed = MdlIsChoiceGreyed(node, v, ctx);
            s.features.push_back(feature_name(symbol));
            s.choices.push_back(v == 0 ? std::string("(whole feature)") : choice_name(id, v));
            s.states.push_back(excluded && greyed ? "excluded, greyed" : excluded ? "excluded" : greyed ? "greyed" : "available");
        }
    }
    return s;
}

// The UI value of every number-kind item (text and byte items left out).
std::vector<int64_t> item_values(const DriverContext* ctx) {
    std::vector<int64_t> values;
    const ItemTable* table = ctx->items;
    for (uint16_t i = 0; table != nullptr && i < table->count; ++i) {
        const ItemRecord* item = &table->rows[i];
        const uint32_t kind = ItemTypeKind(item->type);
        const bool number = (kind >= ITEM_KIND_I8 && kind <= ITEM_KIND_U32) || ItemKindIsBit(kind);
        values.push_back(number ? OptGetItemUiValue(ctx, item) : 0);
    }
    return values;
}

std::string alert_text(const DriverContext* ctx, int32_t alert) {
    if (alert == 0) return "none";
    const MessageEntry* m = OptFindMessage(ctx, static_cast<uint16_t>(alert & 0xFFFF));
    return short_name(m != nullptr ? m->name : nullptr, static_cast<uint32_t>(alert & 0xFFFF)) + " (icon 0x" +
           [](uint32_t icon) {
               char buf[16];
               std::snprintf(buf, sizeof buf, "%X", icon);
               return std::string(buf);
           }(static_cast<uint32_t>(alert) >> 16) +
           ")";
}

int model(const char* root) {
    if (!HostOpenRoot(root)) return 1;
    CoreProcessAttach(CoreFlavour::Api, nullptr);
    int result = 1;
    HANDLE printer = nullptr;
    WCHAR* dataFile = nullptr;
    DriverContext* ctx = nullptr;
    WCHAR cacheFile[MAX_PATH] = {};
    WIN32_FILE_ATTRIBUTE_DATA cacheInfo{};
    MdlModelLoadStats before{}, after{};
    {
        // Administer access: the change below is stored in the printer's data.
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, &defaults)) {
            std::fprintf(stderr, "qumahost: printer \"%s\" is not installed (error %u)\n",
                         SampleNarrow(kSamplePrinterName).c_str(), GetLastError());
            goto done;
        }
    }
    dataFile = MdlGetDataFilePath(printer);
    if (dataFile == nullptr) {
        std::fprintf(stderr, "qumahost: the printer has no data file (error %u)\n", GetLastError());
        goto done;
    }
    std::printf("data file  %s\n", SampleNarrow(dataFile).c_str());
    if (!MdlMakeCacheFileName(cacheFile, dataFile)) {
        std::printf("cache file none (the name does not fit)\n");
    } else if (GetFileAttributesExW(cacheFile, GetFileExInfoStandard, &cacheInfo)) {
        std::printf("cache file %s: present, %u bytes\n", SampleNarrow(cacheFile).c_str(), cacheInfo.nFileSizeLow);
    } else {
        std::printf("cache file %s: absent\n", SampleNarrow(cacheFile).c_str());
    }

    MdlGetModelLoadStats(&before);
    ctx = OptCreateContextEx(printer, printer, nullptr, CTX_FLAG_NO_MUTEX | CTX_FLAG_AS_ADMIN, CTX_MODE_DRVINFO_API, 0, nullptr);
    if (ctx == nullptr || ctx->image == nullptr) {
        std::fprintf(stderr, "qumahost: no context with a model for the printer (error %u)\n", GetLastError());
        goto done;
    }
    MdlGetModelLoadStats(&after);
    if (after.cacheLoads > before.cacheLoads) {
        std::printf("model      loaded from the cache file (%u bytes, nothing compiled)\n", MdlImageLength(ctx->image));
    } else if (after.compiles > before.compiles) {
        std::printf("model      compiled from the data file: %u bytes%s\n", MdlImageLength(ctx->image),
                    after.cacheWrites > before.cacheWrites ? ", cache file written" : ", no cache file written");
        if (after.cacheRejects > before.cacheRejects) std::printf("           (the old cache file was refused and deleted)\n");
    } else {
        std::printf("model      taken from the process's model list\n");
    }
    {
        // A per-printer setting that the change below stores: a second run
        // reads it back from the printer's data.
        const SymbolEntry* finisher = OptFindSymbolByName("QPD_qdmOutputOption2TypeFin_QB");
        if (finisher != nullptr)
            std::printf("stored     %s = %lld%s\n", item_name(ctx, finisher->itemId).c_str(),
                        static_cast<long long>(OptGetItemValue(ctx, finisher->itemId, nullptr)),
                        OptGetItemValue(ctx, finisher->itemId, nullptr) != 0 ? " (stored by an earlier run)" : "");
    }

    {
        // The data file's statements that do not compile as written, whether
        // the model came from a compile or from the cache file.
        MdlCompileReport report{};
        ModelBuild* check = MdlCompileDescriptionFileReporting(MdlProductionStatementTable(), dataFile, &report);
        MdlFreeModelBuild(check);
        if (report.status == DESC_STRAY_ROW)
            std::printf("notes      line %u: a table row after the table's closing brace (the file does not compile)\n",
                        report.line);
        if (report.noteCount == 0 && report.status == 0) {
            std::printf("notes      none: every statement compiled as written\n");
        } else if (report.noteCount != 0) {
            std::printf("notes      %u statement%s refused or cut:\n", report.noteCount, report.noteCount == 1 ? "" : "s");
            for (uint32_t i = 0; i < report.noteCount && i < MDL_REPORT_NOTES; ++i)
                std::printf("  line %u: %s\n", report.notes[i].line, report.notes[i].text);
            if (report.noteCount > MDL_REPORT_NOTES)
                std::printf("  and %u more\n", report.noteCount - MDL_REPORT_NOTES);
        }
    }

    {
        const std::vector<const ModelNode*> nodes = feature_nodes(ctx);
        uint32_t choices = 0, withRules = 0;
        for (const ModelNode* node : nodes) {
            int32_t n = MdlCountFeatureChoices(MdlReadU16(node, MDL_NODE_FEATURE_ID), ctx);
            choices += n > 0 ? static_cast<uint32_t>(n) : 0;
            withRules += MdlGetNodeRules(node) != nullptr ? 1 : 0;
        }
        if (nodes.empty()) {
            std::printf("\nno features: the description file gives the model none (see the notes above), so no "
                        "option can be changed\n");
            goto done;
        }
        std::printf("\n%zu features, %u choices, %u with rules. The features with rules:\n", nodes.size(), choices, withRules);
        std::printf("  %-26s %7s  %s\n", "feature", "choices", "default");
        for (const ModelNode* node : nodes) {
            if (MdlGetNodeRules(node) == nullptr) continue;
            const uint16_t id = MdlReadU16(node, MDL_NODE_FEATURE_ID);
            const int32_t count = MdlCountFeatureChoices(id, ctx);
            const uint32_t def = MdlGetFeatureDefault(id, ctx);
            std::printf("  %-26s %7d  %s\n", feature_name(MdlReadU16(node, MDL_NODE_SYMBOL)).c_str(), count,
                        count > 0 ? choice_name(id, def).c_str() : std::to_string(def).c_str());
        }

        // One change: staple the job (portrait, one staple on the left), when
        // the model offers that staple position. The staple feature's
        // transactions move the output to the finisher and collate; the
        // face-up bin can no longer be chosen. A model without it shows the
        // first feature with rules whose first other choice is offered.
        const SymbolEntry* staple = OptFindSymbolByName("QPD_qdmStapleType");
        const EnumeratorEntry* position = OptFindEnumeratorByName("IDS_STAPLE_PORT_1_LEFT");
        const SymbolEntry* finisher = OptFindSymbolByName("QPD_qdmOutputOption2TypeFin_QB");
        const ModelNode* changeNode = staple != nullptr ? MdlFindFeatureNode(staple->itemId, ctx) : nullptr;
        uint16_t changeItem = 0, changeSymbol = 0;
        uint32_t changeValue = 0;
        if (changeNode != nullptr && position != nullptr && finisher != nullptr &&
            MdlFindExclusiveEntry(staple->symbol, ctx) != nullptr &&
            OptChoiceListHas(reinterpret_cast<const ChoiceRecord*>(MdlReadRef(changeNode, MDL_NODE_VALUES)),
                             position->value)) {
            changeItem = staple->itemId;
            changeSymbol = staple->symbol;
            changeValue = position->value;
            OptSetItemValue(ctx, ITEM_dmOrientation, DMORIENT_PORTRAIT);
            OptSetItemUiValueById(ctx, finisher->itemId, 1);  // the finisher is installed
            std::printf("\nchange: %s = %s (portrait, finisher installed)\n", feature_name(staple->symbol).c_str(),
                        choice_name(staple->itemId, position->value).c_str());
        } else {
            changeNode = nullptr;
            for (const ModelNode* node : nodes) {
                if (MdlGetNodeRules(node) == nullptr || (MdlReadU16(node, MDL_NODE_TYPE) & 0xFF) != MDL_TYPE_PICKONE) continue;
                const uint16_t id = MdlReadU16(node, MDL_NODE_FEATURE_ID);
                const uint32_t def = MdlGetFeatureDefault(id, ctx);
                for (const uint8_t* c = MdlReadRef(node, MDL_NODE_VALUES); c != nullptr; c = MdlReadRef(c, MDL_CHOICE_NEXT)) {
                    const uint16_t value = MdlReadU16(c, MDL_CHOICE_VALUE);
                    if (value == def || MdlIsChoiceExcluded(node, value, ctx) != 0) continue;
                    changeNode = node;
                    changeItem = id;
                    changeSymbol = MdlReadU16(node, MDL_NODE_SYMBOL);
                    changeValue = value;
                    break;
                }
                if (changeNode != nullptr) break;
            }
            if (changeNode == nullptr) {
                std::printf("\nno change: no feature with rules offers a choice besides its default\n");
                result = 0;
                goto done;
            }
            std::printf("\nchange: %s = %s\n", feature_name(changeSymbol).c_str(), choice_name(changeItem, changeValue).c_str());
        }

        const std::vector<int64_t> valuesBefore = item_values(ctx);
        const RuleState stateBefore = rule_state(ctx, nodes);
        const int32_t alertBefore = MdlGetFeatureAlert(changeNode, ctx);
        OptSetItemUiValueById(ctx, changeItem, changeValue);
        const uint32_t dialog = MdlRunFeatureTransactsById(changeSymbol, 0, ctx);
        const std::vector<int64_t> valuesAfter = item_values(ctx);
        const RuleState stateAfter = rule_state(ctx, nodes);
        const int32_t alertAfter = MdlGetFeatureAlert(changeNode, ctx);

        std::printf("  items changed (before -> after):\n");
        for (size_t i = 0; i < valuesBefore.size() && i < valuesAfter.size(); ++i) {
            if (valuesBefore[i] == valuesAfter[i]) continue;
            const uint16_t id = static_cast<uint16_t>(ctx->items->rows[i].id);
            std::printf("    %-26s %s -> %s\n", item_name(ctx, id).c_str(),
                        choice_name(id, static_cast<uint32_t>(valuesBefore[i])).c_str(),
                        choice_name(id, static_cast<uint32_t>(valuesAfter[i])).c_str());
        }
        if (dialog != 0) std::printf("    the transactions ask for dialog %u\n", dialog);
        // One line per feature and change of state, naming its choices.
        std::printf("  choices whose state changed:\n");
        std::vector<std::pair<std::string, std::string>> lines;  // feature and change, choices
        const size_t entries = std::min(stateBefore.states.size(), stateAfter.states.size());
        for (size_t i = 0; i < entries; ++i) {
            if (stateBefore.states[i] == stateAfter.states[i]) continue;
            const std::string key = stateAfter.features[i] + ": " + stateBefore.states[i] + " -> " + stateAfter.states[i];
            auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == key; });
            if (line == lines.end())
                lines.emplace_back(key, stateAfter.choices[i]);
            else
                line->second += ", " + stateAfter.choices[i];
        }
        for (const auto& line : lines) std::printf("    %s: %s\n", line.first.c_str(), line.second.c_str());
        if (lines.empty()) std::printf("    none\n");
        std::printf("  %s alert: %s -> %s\n", changeItem == (staple != nullptr ? staple->itemId : 0) ? "staple" : "feature",
                    alert_text(ctx, alertBefore).c_str(), alert_text(ctx, alertAfter).c_str());
        // Store the per-printer values (the installed finisher) for the next run.
        const BOOL saved = StgSaveItems(printer, ctx, VALUE_SECTION_PRINTER, 0);
        std::printf("  per-printer settings %s\n", saved ? "stored in the printer's data" : "could not be stored");
    }
    result = 0;

done:
    if (ctx != nullptr) OptReleaseContext(ctx, 5);
    MdlBuildFree(dataFile);
    if (printer != nullptr) ClosePrinter(printer);
    CoreProcessDetach();
    return result;
}

// ---------------------------------------------------------------- spooler

// DocumentPropertiesW as an application calls it: the spooler loads the
// printer's interface library (its configuration file) and asks its
// DrvDocumentPropertySheets.
int spooler(const char* root) {
    if (!HostOpenRoot(root)) return 1;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) {
        std::fprintf(stderr, "qumahost: printer \"%s\" is not installed (error %u)\n",
                     SampleNarrow(kSamplePrinterName).c_str(), GetLastError());
        return 1;
    }
    const LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kSamplePrinterName), nullptr, nullptr, 0);
    ClosePrinter(printer);
    if (size <= 0) {
        std::printf("DocumentPropertiesW(\"%s\", fMode 0): no answer from the driver (%ld, error %u)\n",
                    SampleNarrow(kSamplePrinterName).c_str(), static_cast<long>(size), GetLastError());
        return 1;
    }
    std::printf("DocumentPropertiesW(\"%s\", fMode 0): the driver's device mode takes %ld bytes\n",
                SampleNarrow(kSamplePrinterName).c_str(), static_cast<long>(size));
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: qumahost install ROOT | qumahost show ROOT | qumahost model ROOT [--check] | qumahost spooler ROOT\n"
                 "       qumahost print ROOT OUT [--pages N] [--doc NAME] [--user NAME] [--escape CODE=VALUE]...\n"
                 "                                [--devmode FILE | --preferences] [--banding] [--blank] [--copies N]\n"
                 "                                [--page N=portrait|landscape[,PAPER[,SOURCE]]]... [--cancel-after N]\n"
                 "       qumahost job OUT\n"
                 "       qumahost devmode ROOT [--out FILE] [--set NAME=VALUE ...] [--again NAME=VALUE ...] [--convert]\n"
                 "       qumahost caps ROOT [INDEX]\n"
                 "       qumahost api ROOT VERB [ARGS] [VERB [ARGS] ...]\n"
                 "       qumahost sheet ROOT [--doc|--prefs|--device] [--snap DIR] SCRIPT\n"
                 "       qumahost export ROOT DIR\n"
                 "       qumahost event ROOT add-connection|delete-connection|initialise|delete|upgrade\n"
                 "       qumahost link ROOT AT TARGET [--dir]\n");
    return 2;
}

}  // namespace

bool HostOpenRoot(const char* root) {
    std::error_code error;
    const std::filesystem::path folder(root);
    if (root[0] == 0 || !std::filesystem::is_directory(folder / "spool" / "printers", error) ||
        !std::filesystem::is_directory(folder / "registry", error) || !PlatSetRoot(root)) {
        std::fprintf(stderr, "qumahost: no machine root at %s\n", root);
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    // Each verb, the least count of arguments after it, and its entry.
    const struct {
        const char* verb;
        int least;  // arguments after the verb
        int (*run)(int argc, char** argv);
    } verbs[] = {
        {"print", 2, HostPrint},     {"devmode", 1, HostDevmode}, {"caps", 1, HostCaps},
        {"api", 2, HostApi},         {"export", 2, HostExport},   {"sheet", 2, HostSheet},
        {"install", 1, install},     {"event", 2, HostEvent},     {"link", 3, HostLink},
    };
    const struct {
        const char* verb;
        int (*run)(const char* arg);
    } single[] = {
        {"job", HostJob}, {"show", show}, {"model", model}, {"spooler", spooler},
    };
    if (argc < 2) return usage();
    for (const auto& v : verbs) {
        if (std::strcmp(argv[1], v.verb) != 0) continue;
        if (argc - 2 < v.least) {
            std::fprintf(stderr, "qumahost: %s needs %s\n", v.verb, v.least == 1 ? "ROOT" : "more arguments");
            return usage();
        }
        const int rc = v.run(argc, argv);
        return rc == 2 ? usage() : rc;
    }
    if (std::strcmp(argv[1], "model") == 0 && argc == 4) {
        if (std::strcmp(argv[3], "--check") == 0) return HostModelCheck(argv[2]);
        std::fprintf(stderr, "qumahost: model: unknown option \"%s\"\n", argv[3]);
        return usage();
    }
    for (const auto& v : single) {
        if (std::strcmp(argv[1], v.verb) != 0) continue;
        if (argc != 3) {
            std::fprintf(stderr, "qumahost: %s takes one argument, %s\n", v.verb,
                         argc < 3 ? "none given" : ("not \"" + std::string(argv[3]) + "\" as well").c_str());
            return usage();
        }
        return v.run(argv[2]);
    }
    std::fprintf(stderr, "qumahost: unknown verb \"%s\"\n", argv[1]);
    return usage();
}
