// Plug-in lists of a category (registry and the driver directory's plug-in
// INI), the UI-control plug-ins' capability query, the alternative user
// interface's plug-in, and the property reads through the job-control
// interface.
//
// Reads HKEY_LOCAL_MACHINE PLUGIN_REGISTRY_ROOT, PLUGIN_INI_NAME of the driver
// directory and the printer data "PluginIDCount" / "PluginID<n>"; the
// machine keys are opened for reading only, so every user sees the same
// plug-ins. Writes nothing but items 541, 542, 79 and 60 of the context.
// Lists and records are GlobalAlloc blocks. No lock is taken.

#include "settings/stg_plugins.h"

#include <cstdio>
#include <cstring>

#include "model/mdl_build.h"
#include "option/option.h"
#include "settings/settings.h"
#include "wcrt.h"
#include "windows.h"

namespace {

// Buffers of a text read from a source: PLUGIN_TEXT_MAX characters, one
// more to see that a text was cut, and the terminator.
constexpr DWORD TEXT_CCH = PLUGIN_TEXT_MAX + 2;

// The zeroed block is one byte longer than the text, which supplies the terminator. Null means
// memory ran out; otherwise the caller owns the copy and frees it with GlobalFree.
char* copy_ansi(const char* text) {
    size_t n = std::strlen(text);
    auto* out = static_cast<char*>(OptAllocZeroed(n + 1));
    if (out != nullptr) std::memcpy(out, text, n);
    return out;
}

// Wide text to ANSI in a TEXT_CCH-byte buffer; false (out "") when the ANSI
// text is longer than PLUGIN_TEXT_MAX bytes.
bool to_bounded_ansi(const WCHAR* text, char* out) {
    MdlWideToAnsi(out, text, static_cast<int>(TEXT_CCH));
    if (std::strlen(out) <= PLUGIN_TEXT_MAX) return true;
    // An overlong text is emptied rather than shortened, because a cut id or path would name
    // something else.
    out[0] = 0;
    return false;
}

// dst := directory, a backslash and leaf, in MAX_PATH bytes; false (dst "")
// when that does not fit.
bool join_path(char* dst, const char* directory, const char* leaf) {
    size_t nd = std::strlen(directory);
    size_t nl = std::strlen(leaf);
    dst[0] = 0;
    // The separator counts, the terminator does not: a directory of 250 bytes and a leaf of 8 make
    // 259 and fit, a leaf of 9 makes 260 and is refused.
    if (nd + 1 + nl >= MAX_PATH) return false;
    std::memcpy(dst, directory, nd);
    dst[nd] = '\\';
    std::memcpy(dst + nd + 1, leaf, nl + 1);
    return true;
}

// The comparison follows lstrcmpiW, thus the user's locale rules and not byte values. Both texts
// must fit TEXT_CCH characters.
bool same_text_ignoring_case(const char* a, const char* b) {
    WCHAR wa[TEXT_CCH];
    WCHAR wb[TEXT_CCH];
    MdlAnsiToWide(wa, a, static_cast<int>(TEXT_CCH));
    MdlAnsiToWide(wb, b, static_cast<int>(TEXT_CCH));
    return lstrcmpiW(wa, wb) == 0;
}

// ---------------------------------------------------------------- install paths

bool is_separator(WCHAR c) { return c == TEXT('\\') || c == TEXT('/'); }

// A relative path that stays below its base: components separated by "\" or
// "/", none empty, none made of dots and blanks only ("." and "..", also as
// Windows trims them), no drive or stream colon, no control characters.
bool is_contained_relative_path(const WCHAR* path) {
    if (path == nullptr || path[0] == 0 || is_separator(path[0])) return false;
    const WCHAR* component = path;
    bool onlyDots = true;
    // Each separator or the terminator closes a component and judges it. "ui\panel.dll" passes;
    // "ui\..\x" fails at the second component, "ui\\x" at an empty one, and "ui\" at the empty
    // last one.
    for (const WCHAR* p = path;; ++p) {
        WCHAR c = *p;
        if (c == 0 || is_separator(c)) {
            if (p == component || onlyDots) return false;
            if (c == 0) return true;
            component = p + 1;
            onlyDots = true;
            continue;
        }
        if (c < 0x20 || c == TEXT(':')) return false;
        if (c != TEXT('.') && c != TEXT(' ')) onlyDots = false;
    }
}

// "X:\" followed by a contained relative path.
bool is_full_local_path(const WCHAR* path) { return StgIsDrivePath(path) && is_contained_relative_path(path + 3); }

// ---------------------------------------------------------------- key lists

bool add_key(PluginKeyList* list, const char* key) {
    // Both allocations are made before the list is touched, so on failure it keeps its old keys.
    // The list owns the copied key and StgFreePluginKeyList releases it.
    char* copy = copy_ansi(key);
    if (copy == nullptr) return false;
    auto* keys = static_cast<char**>(OptAllocZeroed((list->count + 1) * sizeof(char*)));
    if (keys == nullptr) {
        GlobalFree(copy);
        return false;
    }
    // An empty list has a null array, which must not be passed to memcpy.
    if (list->count != 0) std::memcpy(keys, list->keys, list->count * sizeof(char*));
    keys[list->count] = copy;
    if (list->keys != nullptr) GlobalFree(list->keys);
    list->keys = keys;
    ++list->count;
    return true;
}

bool has_key_ignoring_case(const PluginKeyList* list, const char* key) {
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i)
        if (same_text_ignoring_case(list->keys[i], key)) return true;
    return false;
}

// Zeroed memory is already a valid empty list: count 0 and no array.
PluginKeyList* new_key_list() { return static_cast<PluginKeyList*>(OptAllocZeroed(sizeof(PluginKeyList))); }

// ---------------------------------------------------------------- registry

// PLUGIN_REGISTRY_ROOT "\" category ["\" id]; false when it does not fit.
bool registry_path(WCHAR* out, size_t cch, const char* category, const char* id) {
    WCHAR wcat[TEXT_CCH];
    WCHAR wid[TEXT_CCH];
    // Overlong names are refused before conversion, so a shortened one can never open a different
    // key.
    if (std::strlen(category) > PLUGIN_TEXT_MAX || (id != nullptr && std::strlen(id) > PLUGIN_TEXT_MAX)) return false;
    MdlAnsiToWide(wcat, category, static_cast<int>(TEXT_CCH));
    if (id != nullptr) MdlAnsiToWide(wid, id, static_cast<int>(TEXT_CCH));
    // The terminator is not in the sum, so a need equal to cch is already too long. wid is filled
    // only when an id was given and must not be read otherwise.
    size_t need = lstrlenW(PLUGIN_REGISTRY_ROOT) + 1 + lstrlenW(wcat) + (id != nullptr ? 1 + lstrlenW(wid) : 0);
    if (need >= cch) return false;
    lstrcpyW(out, PLUGIN_REGISTRY_ROOT);
    lstrcatW(out, TEXT("\\"));
    lstrcatW(out, wcat);
    if (id != nullptr) {
        lstrcatW(out, TEXT("\\"));
        lstrcatW(out, wid);
    }
    return true;
}

// Room for a category and an id at full width, with 64 characters for the root and the separators.
// registry_path still checks the real sum, so a longer root is refused and not written past the
// end.
constexpr size_t REGISTRY_PATH_CCH = 2 * TEXT_CCH + 64;
// The longest registry key name, in characters without the terminator.
constexpr DWORD KEY_NAME_CCH = 255;

// The names of the category key's subkeys, in index order; names longer
// than PLUGIN_TEXT_MAX are passed over. False only when memory runs out.
bool load_registry_ids(const char* category, PluginKeyList* ids) {
    WCHAR path[REGISTRY_PATH_CCH];
    if (!registry_path(path, REGISTRY_PATH_CCH, category, nullptr)) return true;
    HKEY key = nullptr;
    // A key that is absent or cannot be opened counts as a category without registry plug-ins, not
    // as an error; the INI may still supply some.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
    bool ok = true;
    for (DWORD index = 0; ok; ++index) {
        WCHAR name[KEY_NAME_CCH + 1];
        // The call overwrites cch with the length of the name it found, so it must be reset each
        // round. After a name of 5 characters, a 10-character one would otherwise fail with
        // ERROR_MORE_DATA.
        DWORD cch = KEY_NAME_CCH + 1;
        LSTATUS rc = RegEnumKeyExW(key, index, name, &cch, nullptr, nullptr, nullptr, nullptr);
        // The loop still advances the index, so one oversized name costs only that subkey.
        if (rc == ERROR_MORE_DATA) continue;
        // The normal end of the enumeration and any other error both stop here and keep the ids
        // gathered so far.
        if (rc != ERROR_SUCCESS) break;
        char ansi[TEXT_CCH];
        if (!to_bounded_ansi(name, ansi) || ansi[0] == 0) continue;
        // Running out of memory ends the loop through ok, so the key is still closed below.
        ok = add_key(ids, ansi);
    }
    RegCloseKey(key);
    return ok;
}

// A text value as stored, whatever its type, read as UTF-16; "" when it is
// missing or longer than PLUGIN_TEXT_MAX.
void read_registry_text(HKEY key, const WCHAR* valueName, char* out) {
    out[0] = 0;
    WCHAR text[TEXT_CCH] = {};
    DWORD cb = 0;
    // Asking for the size first lets an oversized value be refused as a whole.
    if (RegQueryValueExW(key, valueName, nullptr, nullptr, nullptr, &cb) != ERROR_SUCCESS) return;
    // Stored data need not end in a terminator. Reading at most TEXT_CCH - 1 characters into a
    // zeroed buffer leaves the last one zero in either case.
    if (cb == 0 || cb > (TEXT_CCH - 1) * sizeof(WCHAR)) return;
    if (RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &cb) != ERROR_SUCCESS)
        return;
    text[TEXT_CCH - 1] = 0;
    to_bounded_ansi(text, out);
}

// A 4-byte value; 0 when missing or of another size.
int32_t read_registry_number(HKEY key, const WCHAR* valueName) {
    DWORD value = 0;
    DWORD cb = sizeof value;
    // A value larger than 4 bytes makes the call fail, a smaller one is caught by the size test.
    // The type is not looked at, so 4 bytes of binary data count as a number.
    if (RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &cb) != ERROR_SUCCESS ||
        cb != sizeof value)
        return 0;
    return static_cast<int32_t>(value);
}

// Makes a record that owns copies of its three strings, or nothing at all. Since no string in a
// finished record is null, readers test only for an empty first character and StgFreePluginList
// frees without checks.
PluginRecord* new_record(const char* id, const char* name, const char* installPath, int32_t forceRaw,
                         int32_t perPrinter) {
    auto* rec = static_cast<PluginRecord*>(OptAllocZeroed(sizeof(PluginRecord)));
    if (rec == nullptr) return nullptr;
    rec->id = copy_ansi(id);
    rec->name = copy_ansi(name);
    rec->installPath = copy_ansi(installPath);
    rec->forceRaw = forceRaw;
    rec->perPrinter = perPrinter;
    if (rec->id != nullptr && rec->name != nullptr && rec->installPath != nullptr) return rec;
    if (rec->id != nullptr) GlobalFree(rec->id);
    if (rec->name != nullptr) GlobalFree(rec->name);
    if (rec->installPath != nullptr) GlobalFree(rec->installPath);
    GlobalFree(rec);
    return nullptr;
}

// Skipped drops a single plug-in and the load goes on; NoMemory makes StgLoadPluginList give up
// the whole list.
enum class RecordRead { Made, Skipped, NoMemory };

RecordRead read_registry_record(const char* category, const char* id, PluginRecord** out) {
    WCHAR path[REGISTRY_PATH_CCH];
    if (!registry_path(path, REGISTRY_PATH_CCH, category, id)) return RecordRead::Skipped;
    HKEY key = nullptr;
    // The subkey may have vanished since its name was enumerated; that plug-in is passed over.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return RecordRead::Skipped;
    char name[TEXT_CCH];
    char installPath[TEXT_CCH];
    read_registry_text(key, TEXT("Name"), name);
    read_registry_text(key, TEXT("InstallPath"), installPath);
    WCHAR wide[TEXT_CCH];
    MdlAnsiToWide(wide, installPath, static_cast<int>(TEXT_CCH));
    // A path that is not a full local one is emptied but the record stays in the list.
    // StgQueryUiControlPlugins skips such a record, and StgGetVeskuPluginPath reports it as not
    // found.
    if (!is_full_local_path(wide)) installPath[0] = 0;
    int32_t forceRaw = read_registry_number(key, TEXT("ForceRAW"));
    int32_t perPrinter = read_registry_number(key, TEXT("PerPrinter"));
    RegCloseKey(key);
    *out = new_record(id, name, installPath, forceRaw, perPrinter);
    return *out != nullptr ? RecordRead::Made : RecordRead::NoMemory;
}

// ---------------------------------------------------------------- plug-in INI

// A string key of the INI; "" when missing or longer than PLUGIN_TEXT_MAX.
void read_ini_text(const char* section, const char* key, const char* ini, char* out) {
    // The return value is the number of characters copied without the terminator. A cut text gives
    // TEXT_CCH - 1, which is PLUGIN_TEXT_MAX + 1 and so refused below; a text of exactly
    // PLUGIN_TEXT_MAX is kept.
    DWORD n = GetPrivateProfileStringA(section, key, "", out, TEXT_CCH, ini);
    if (n > PLUGIN_TEXT_MAX) out[0] = 0;
}

// The INI's ids of the category that the registry list does not hold.
bool load_ini_ids(const char* category, const char* ini, const PluginKeyList* registryIds, PluginKeyList* ids) {
    UINT count = GetPrivateProfileIntA(category, "Count", 0, ini);
    // The cap bounds the loop whatever number the INI states.
    if (count > PLUGIN_INI_MAX_COUNT) count = PLUGIN_INI_MAX_COUNT;
    for (UINT i = 0; i < count; ++i) {
        char key[32];
        // The longest key is 8 letters, 10 digits and a terminator, 19 bytes of the 32.
        std::snprintf(key, sizeof key, "PluginID%u", i);
        char id[TEXT_CCH];
        read_ini_text(category, key, ini, id);
        // A gap does not end the list: with Count 3 and no PluginID1, entries 0 and 2 are still
        // read. An id the registry also holds is dropped here, so the registry record takes
        // precedence.
        if (id[0] == 0 || has_key_ignoring_case(registryIds, id)) continue;
        if (!add_key(ids, id)) return false;
    }
    return true;
}

// Each id names a section of its own in the INI, which holds the plug-in's name, path and flags.
PluginRecord* read_ini_record(const char* id, const char* ini, const char* driverDirectory) {
    char name[TEXT_CCH];
    char relative[TEXT_CCH];
    read_ini_text(id, "Name", ini, name);
    read_ini_text(id, "InstallPath", ini, relative);
    char installPath[MAX_PATH] = {};
    WCHAR wide[TEXT_CCH];
    MdlAnsiToWide(wide, relative, static_cast<int>(TEXT_CCH));
    if (is_contained_relative_path(wide)) join_path(installPath, driverDirectory, relative);
    auto forceRaw = static_cast<int32_t>(GetPrivateProfileIntA(id, "ForceRAW", 0, ini));
    auto perPrinter = static_cast<int32_t>(GetPrivateProfileIntA(id, "PerPrinter", 0, ini));
    return new_record(id, name, installPath, forceRaw, perPrinter);
}

// The driver directory of the context as ANSI without its trailing backslash.
void driver_directory_ansi(DriverContext* ctx, char* out) {
    MdlWideToAnsi(out, OptGetDriverDirectory(ctx), MAX_PATH);
    size_t n = std::strlen(out);
    // join_path adds its own backslash, so "C:\drv\" must become "C:\drv". Testing n first keeps
    // an empty text from being indexed before its start.
    if (n > 0 && out[n - 1] == '\\') out[n - 1] = 0;
}

// A missing export comes back as null in the wanted function type, so the caller has to test it
// before calling.
template <typename Fn>
Fn export_of(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A capability counts only if the plug-in answers the call and reports a nonzero value; a missing
// entry point means no.
bool query_capability(const UiControlPluginInterface* iface, HANDLE plugin, DWORD capability) {
    if (iface->pfnQueryCapability == nullptr) return false;
    DWORD value = 0;
    return iface->pfnQueryCapability(plugin, capability, &value) && value != 0;
}

}  // namespace

// ---------------------------------------------------------------- lists

BOOL StgFreePluginKeyList(PluginKeyList* list) {
    // Null is accepted so that StgLoadPluginList can release both lists even when one was never
    // allocated.
    if (list == nullptr) return TRUE;
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->keys[i] != nullptr) GlobalFree(list->keys[i]);
    if (list->keys != nullptr) GlobalFree(list->keys);
    GlobalFree(list);
    return TRUE;
}

BOOL StgFreePluginList(PluginList* list) {
    if (list == nullptr) return TRUE;
    for (uint32_t i = 0; i < list->count; ++i) {
        PluginRecord* rec = list->records[i];
        if (rec == nullptr) continue;
        GlobalFree(rec->id);
        GlobalFree(rec->name);
        GlobalFree(rec->installPath);
        GlobalFree(rec);
    }
    // The array is null when the list itself was allocated but its array was not.
    if (list->records != nullptr) GlobalFree(list->records);
    GlobalFree(list);
    return TRUE;
}

// Collects the ids of both sources first, then reads one record per id, registry plug-ins ahead of
// INI ones. Null stands alike for bad arguments, no plug-ins and lack of memory. A returned list
// belongs to the caller, who releases it with StgFreePluginList.
PluginList* StgLoadPluginList(const char* category, const char* driverDirectory) {
    if (category == nullptr || driverDirectory == nullptr) return nullptr;
    char ini[MAX_PATH];
    // If the INI path does not fit, only the registry is read; iniIds then stays empty and ini is
    // not used again.
    bool haveIni = join_path(ini, driverDirectory, PLUGIN_INI_NAME);

    PluginList* result = nullptr;
    PluginKeyList* registryIds = new_key_list();
    PluginKeyList* iniIds = new_key_list();
    bool ok = registryIds != nullptr && iniIds != nullptr && load_registry_ids(category, registryIds) &&
              (!haveIni || load_ini_ids(category, ini, registryIds, iniIds));
    uint32_t total = ok ? registryIds->count + iniIds->count : 0;
    if (ok && total != 0) {
        result = static_cast<PluginList*>(OptAllocZeroed(sizeof(PluginList)));
        // The array has room for every id, while count covers only the records really made.
        if (result != nullptr) result->records = static_cast<PluginRecord**>(OptAllocZeroed(total * sizeof(void*)));
        ok = result != nullptr && result->records != nullptr;
    }
    // One index runs over both id lists: with 2 registry ids and 3 from the INI, i = 0 and 1 read
    // the registry and i = 2 reads iniIds->keys[0].
    for (uint32_t i = 0; ok && i < total; ++i) {
        PluginRecord* rec = nullptr;
        if (i < registryIds->count) {
            RecordRead read = read_registry_record(category, registryIds->keys[i], &rec);
            // A skipped id leaves ok set and count unchanged, so the array gets no hole.
            if (read == RecordRead::Skipped) continue;
            ok = read == RecordRead::Made;
        } else {
            rec = read_ini_record(iniIds->keys[i - registryIds->count], ini, driverDirectory);
            ok = rec != nullptr;
        }
        if (ok) result->records[result->count++] = rec;
    }
    StgFreePluginKeyList(registryIds);
    StgFreePluginKeyList(iniIds);
    // A partly filled list is discarded after a failure, and one whose ids were all skipped is
    // too, so a returned list has at least one record.
    if (!ok || (result != nullptr && result->count == 0)) {
        StgFreePluginList(result);
        return nullptr;
    }
    return result;
}

// ---------------------------------------------------------------- the alternative user interface

BOOL StgHasVeskuPlugin(DriverContext* ctx) {
    // Looks in the printer's own data, not in the plug-in lists, so it tells what is assigned to
    // this printer and not whether the plug-in has a usable path.
    if (ctx == nullptr) return FALSE;
    DWORD count = 0;
    DWORD stored = 0;
    if (!StgReadPrinterData(ctx->printer, &count, sizeof count, TEXT("PluginIDCount"), &stored) || stored != sizeof count)
        return FALSE;
    WCHAR wantedId[TEXT_CCH];
    MdlAnsiToWide(wantedId, VESKU_PLUGIN_ID, static_cast<int>(TEXT_CCH));
    for (DWORD i = 0; i < count; ++i) {
        WCHAR valueName[32];
        wsprintfW(valueName, TEXT("PluginID%u"), i);
        WCHAR id[130 + 1] = {};  // a 260-byte value and a terminator
        // Unlike in the INI, the first id that cannot be read ends the search, which also stops a
        // count larger than the stored values.
        if (!StgReadPrinterData(ctx->printer, id, 260, valueName)) break;
        // This comparison is case-sensitive, while StgGetVeskuPluginPath ignores case.
        if (lstrcmpW(id, wantedId) == 0) return TRUE;
    }
    return FALSE;
}

// With a null destination it only tells whether a path exists. Otherwise the path is copied whole
// or destination stays empty: a path of 20 bytes needs 21, and with 20 the result is FALSE.
BOOL StgGetVeskuPluginPath(DriverContext* ctx, char* destination, DWORD cbDestination) {
    if (ctx == nullptr) return FALSE;
    if (destination != nullptr && cbDestination != 0) destination[0] = 0;
    char directory[MAX_PATH];
    driver_directory_ansi(ctx, directory);
    PluginList* list = StgLoadPluginList(PLUGIN_CATEGORY_VESKU_UI, directory);
    BOOL found = FALSE;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        const PluginRecord* rec = list->records[i];
        if (!same_text_ignoring_case(rec->id, VESKU_PLUGIN_ID)) continue;
        if (rec->installPath[0] != 0) {
            found = TRUE;
            if (destination != nullptr) {
                size_t n = std::strlen(rec->installPath);
                if (n < cbDestination)
                    std::memcpy(destination, rec->installPath, n + 1);
                else
                    found = FALSE;
            }
        }
        // The first record with the id settles the answer, even when its path is empty.
        break;
    }
    StgFreePluginList(list);
    return found;
}

// ---------------------------------------------------------------- UI-control plug-ins

BOOL StgQueryUiControlPlugins(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    char directory[MAX_PATH];
    driver_directory_ansi(ctx, directory);
    PluginList* list = StgLoadPluginList(PLUGIN_CATEGORY_UI_CONTROL, directory);
    // The answers are combined over the plug-ins: one that offers a capability is enough.
    bool copyGuard = false;
    bool watermark = false;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        const PluginRecord* rec = list->records[i];
        if (rec->installPath[0] == 0) continue;
        WCHAR path[MAX_PATH];
        MdlAnsiToWide(path, rec->installPath, MAX_PATH);
        HMODULE module = LoadLibraryW(path);
        if (module == nullptr) continue;
        auto getInterface = export_of<UiCtrlGetInterfaceFn>(module, UICTRL_GET_INTERFACE_EXPORT);
        auto disposeInterface = export_of<UiCtrlDisposeInterfaceFn>(module, UICTRL_DISPOSE_INTERFACE_EXPORT);
        UiControlPluginInterface* iface = nullptr;
        // Both exports are required before an interface is requested, because one that could not
        // be disposed of must not be obtained.
        if (getInterface != nullptr && disposeInterface != nullptr &&
            getInterface(UICTRL_INTERFACE_VERSION, &iface) && iface != nullptr) {
            HANDLE plugin = nullptr;
            BOOL opened = iface->pfnOpen != nullptr ? iface->pfnOpen(ctx->printer, &plugin) : FALSE;
            if (opened && plugin != nullptr) {
                // Once a capability is found, later plug-ins are not asked for it again.
                if (!copyGuard) copyGuard = query_capability(iface, plugin, UICTRL_CAP_COPY_GUARD);
                if (!watermark) watermark = query_capability(iface, plugin, UICTRL_CAP_WATERMARK);
            }
            // Close follows each successful open, even one that gave a null handle. It must come
            // before disposeInterface, and both before FreeLibrary, since they call into the
            // module.
            if (opened && iface->pfnClose != nullptr) iface->pfnClose(plugin);
            disposeInterface(iface);
        }
        FreeLibrary(module);
    }
    StgFreePluginList(list);

    // The items are written on every run, so with no plug-ins, or none that load, both capability
    // items go back to 0.
    OptSetItemValue(ctx, ITEM_qdmFunc2SelectUICtrlCopyGuard, copyGuard ? 1 : 0);
    // When a plug-in provides the function, the related qdmFuncSelect item is set to 0; without
    // one it is left as it was.
    if (copyGuard) OptSetItemValue(ctx, ITEM_qdmFuncSelectCopyProtect, 0);
    OptSetItemValue(ctx, ITEM_qdmFunc2SelectUICtrlWaterMark, watermark ? 1 : 0);
    if (watermark) OptSetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, 0);
    return TRUE;
}

// ---------------------------------------------------------------- job-control properties

DWORD StgJobControlSetMode(const JobControlInterface* iface, uint64_t connection, DWORD mode1, DWORD mode2) {
    // A missing interface or entry point gives ERROR_PROC_NOT_FOUND; any other result is the
    // interface's own code.
    if (iface == nullptr || iface->pfnSetMode == nullptr) return ERROR_PROC_NOT_FOUND;
    return iface->pfnSetMode(connection, mode1, mode2);
}

DWORD StgJobControlGetProperty(const JobControlInterface* iface, uint64_t connection, DWORD propertyId,
                               DWORD* outValue) {
    if (iface == nullptr || iface->pfnGetProperty == nullptr) return ERROR_PROC_NOT_FOUND;
    if (outValue == nullptr) return ERROR_INVALID_PARAMETER;
    DWORD value = 0;
    DWORD returned = 0;
    DWORD rc = iface->pfnGetProperty(connection, propertyId, JOB_VALUE_TEXT, sizeof value, &value, sizeof value,
                                     &returned);
    // The caller's variable changes only on success, so a default placed there beforehand survives
    // a failure.
    if (rc == 0) *outValue = value;
    return rc;
}

// Reads the flags between two mode calls that pass the same values swapped. The second runs even
// if the read failed, so no early return may come between them. Any failure gives 0, which looks
// the same as a flags property of 0.
DWORD StgReadJobControlFlags(const JobControlInterface* iface, uint64_t connection) {
    StgJobControlSetMode(iface, connection, 2, 0);
    DWORD value = 0;
    if (StgJobControlGetProperty(iface, connection, JOB_PROPERTY_FLAGS, &value) != 0) value = 0;
    StgJobControlSetMode(iface, connection, 0, 2);
    return value;
}
