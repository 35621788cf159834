// Separately installed plug-in modules: the plug-in lists of a category, the
// UI-control plug-ins' capability query, the alternative user interface's
// identifier and path, and the property reads through the job-control
// interface.
//
// Sources (all read only):
//   HKEY_LOCAL_MACHINE PLUGIN_REGISTRY_ROOT "\<category>": one subkey per
//     plug-in, named by its id, with "Name" and "InstallPath" (text, any
//     type) and "ForceRAW" and "PerPrinter" (4-byte numbers). Keys are opened
//     for reading only (KEY_READ, KEY_QUERY_VALUE), so an ordinary user sees
//     the same plug-ins as an administrator.
//   PLUGIN_INI_NAME in the driver directory: [<category>] "Count" and
//     "PluginID0".."PluginID<Count-1>"; [<id>] "Name", "InstallPath"
//     (relative to the driver directory), "ForceRAW", "PerPrinter".
//   printer data "PluginIDCount" (4 bytes) and "PluginID<n>" (UTF-16 text of
//     at most 260 bytes): the printer's own plug-in ids.
// Texts are accepted up to PLUGIN_TEXT_MAX characters (ANSI bytes); a longer
// one reads as empty. An install path is kept only when it stays inside the
// place it is taken from: an INI path is a relative path below the driver
// directory, a registry path a full drive path; neither may hold a "." or
// ".." component (an unusable path reads as none). Plug-in modules are
// loaded, used and freed within one call; nothing is cached and no lock is
// taken.
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "settings/stg_job_control.h"
#include "windef.h"

inline constexpr WCHAR PLUGIN_REGISTRY_ROOT[] = TEXT("Software\\VORNE\\QumaPlugins");
inline constexpr char PLUGIN_INI_NAME[] = "QUMAPLUG.ini";

// Categories.
inline constexpr char PLUGIN_CATEGORY_UI_CONTROL[] = "UIControl";
inline constexpr char PLUGIN_CATEGORY_VESKU_UI[] = "VeskuUI";
inline constexpr char PLUGIN_CATEGORY_OUTPUT_FILTER[] = "iQUMAFilter";

// The id of the alternative user interface's plug-in.
inline constexpr char VESKU_PLUGIN_ID[] = "com.vorne.quma.veskuui";

// Longest accepted text (id, name, install path value), in ANSI bytes.
constexpr DWORD PLUGIN_TEXT_MAX = 250;
// Most entries read from the INI file's "Count" (a larger count reads this
// many).
constexpr DWORD PLUGIN_INI_MAX_COUNT = 256;

// One plug-in; every string is ANSI, owned by the record and never null
// ("" when absent).
struct PluginRecord {
    char* id;
    char* name;
    char* installPath;   // full path of the module file; "" when none
    int32_t forceRaw;    // "ForceRAW", 0 when absent
    int32_t perPrinter;  // "PerPrinter", 0 when absent
};

// A category's plug-ins: registry plug-ins first, then INI plug-ins whose id
// the registry does not list.
struct PluginList {
    uint32_t count;
    PluginRecord** records;
};

// A list of id strings (ANSI, owned by the list).
struct PluginKeyList {
    uint32_t count;
    char** keys;
};

// The plug-ins of a category (ANSI) for a driver directory given without its
// trailing backslash (ANSI). Answers the list, or null when neither source
// lists a plug-in, an argument is null or memory runs out (nothing stays
// allocated then). Free it with StgFreePluginList.
PluginList* StgLoadPluginList(const char* category, const char* driverDirectory);
// Frees every record, its strings and the list (null allowed). Answers 1.
BOOL StgFreePluginList(PluginList* list);
// Frees every id and the list (null allowed). Answers 1.
BOOL StgFreePluginKeyList(PluginKeyList* list);

// 1 when the printer's own plug-in ids (printer data) hold VESKU_PLUGIN_ID
// exactly; the walk stops at the first id that cannot be read.
BOOL StgHasVeskuPlugin(DriverContext* ctx);
// 1 when the "VeskuUI" category lists VESKU_PLUGIN_ID (any case) with an
// install path; the path is copied into destination (cbDestination bytes)
// when one is given. A destination too small for the path answers 0 with
// "" in it.
BOOL StgGetVeskuPluginPath(DriverContext* ctx, char* destination, DWORD cbDestination);

// Capability ids of a UI-control plug-in and the interface version asked for.
constexpr DWORD UICTRL_CAP_COPY_GUARD = 1;
constexpr DWORD UICTRL_CAP_WATERMARK = 2;
constexpr DWORD UICTRL_INTERFACE_VERSION = 256;
inline constexpr char UICTRL_GET_INTERFACE_EXPORT[] = "UICTRLGetInterface";
inline constexpr char UICTRL_DISPOSE_INTERFACE_EXPORT[] = "UICTRLDisposeInterface";

// The interface table a UI-control plug-in hands out (slots 0 and 1 are not
// used by the driver). Layout: five pointers.
struct UiControlPluginInterface {
    void* pfnReserved0;
    void* pfnReserved1;
    // (printer handle, out plug-in handle) -> non-zero on success
    BOOL (*pfnOpen)(HANDLE printer, HANDLE* outPlugin);
    // (plug-in handle)
    void (*pfnClose)(HANDLE plugin);
    // (plug-in handle, capability id, out value) -> non-zero on success; the
    // capability is offered when the call succeeds with a non-zero value
    BOOL (*pfnQueryCapability)(HANDLE plugin, DWORD capabilityId, DWORD* outValue);
};
static_assert(sizeof(UiControlPluginInterface) == 5 * sizeof(void*));

// The exports: get-interface (version, out interface) -> non-zero on
// success; dispose-interface (interface).
typedef BOOL (*UiCtrlGetInterfaceFn)(DWORD version, UiControlPluginInterface** outInterface);
typedef void (*UiCtrlDisposeInterfaceFn)(UiControlPluginInterface* iface);

// Asks every "UIControl" plug-in with an install path for the copy-guard and
// watermark capabilities, then: qdmFunc2SelectUICtrlCopyGuard := found (and
// qdmFuncSelectCopyProtect := 0 when found); qdmFunc2SelectUICtrlWaterMark
// := found (and qdmFuncSelectWaterMark := 0 when found). A plug-in that
// cannot be loaded, lacks an export or a slot, refuses the version or fails
// to open offers nothing. Answers 1 (0 for a null context or work area).
BOOL StgQueryUiControlPlugins(DriverContext* ctx);

// Through the job-control interface (null interface or slot: nothing is
// called). StgReadJobControlFlags: set mode (2, 0), property
// JOB_PROPERTY_FLAGS as a 4-byte value (0 when it cannot be read), set mode
// (0, 2); answers the value.
DWORD StgReadJobControlFlags(const JobControlInterface* iface, uint64_t connection);
// Slot 6; answers its result (ERROR_PROC_NOT_FOUND without the slot).
DWORD StgJobControlSetMode(const JobControlInterface* iface, uint64_t connection, DWORD mode1, DWORD mode2);
// Slot 7 with (connection, property, type 1, size 4, value, buffer size 4,
// returned size); 0 is success and fills *outValue (left as it was
// otherwise).
DWORD StgJobControlGetProperty(const JobControlInterface* iface, uint64_t connection, DWORD propertyId,
                               DWORD* outValue);
