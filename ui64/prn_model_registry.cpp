// The machine-wide model database and the install programs of the model INI.
//
// Reads the model INI (the driver-name section: "Models", "Models%d"; a
// model's section: "ResDll"; section "Expand File") and the installer INI
// (a model's section: "LoadDll32", "Version32"), both in the driver
// directory. Writes "daver.ini" of the system directory, one section per
// model ("LoadDll", "ResDll", "Version"), one key at a time through
// StgIniWriteString. Starts the install programs hidden, one at a time, each
// only from inside the driver directory and each waited for at most
// PRN_INSTALL_PROGRAM_WAIT_MS. Takes no lock.

#include "prn.h"

namespace {

constexpr DWORD kModelNameCch = 33;     // a model name read from the model INI
constexpr DWORD kValueCch = MAX_PATH;   // any other value read here

// The files one registration reads and writes, copied out of the context's
// shared path buffers so that later lookups cannot overwrite them.
struct RegistryFiles {
    WCHAR modelIni[MAX_PATH];
    WCHAR installerIni[MAX_PATH];
    WCHAR database[MAX_PATH];
    const WCHAR* driverSection;  // the driver name
    const WCHAR* resDll;         // the model's resource-module name, "" when it has none
};

bool load_files(DriverContext* ctx, RegistryFiles* f) {
    if (ctx == nullptr || ctx->work == nullptr) return false;
    lstrcpynW(f->modelIni, OptGetModelIniPath(ctx), MAX_PATH);
    lstrcpynW(f->installerIni, PrnGetInstallerIniPath(ctx), MAX_PATH);
    StgBuildSystemPath(f->database, MAX_PATH, PRN_MODEL_DATABASE_INI);
    f->driverSection = OptGetDriverName(ctx);
    const ModelDescription* md = ctx->model != nullptr ? ctx->model : OptGetContextTemplate()->model;
    f->resDll = md != nullptr && md->slots[MODEL_SLOT_RESOURCE_MODULE].text != nullptr
                    ? md->slots[MODEL_SLOT_RESOURCE_MODULE].text
                    : TEXT("");
    return f->modelIni[0] != 0 && f->database[0] != 0 && f->driverSection != nullptr;
}

// A model name of the driver-name section (key "Models" when index is 0,
// else "Models%d") without its leading blanks, also kept as the context's
// device-model name. False when it is empty.
bool read_model_name(DriverContext* ctx, const RegistryFiles& f, int index, WCHAR* out) {
    WCHAR key[16];
    if (index == 0)
        lstrcpyW(key, TEXT("Models"));
    else
        wsprintfW(key, TEXT("Models%d"), index);
    WCHAR raw[kModelNameCch] = {};
    StgIniReadString(f.driverSection, key, TEXT(""), raw, kModelNameCch, f.modelIni);
    lstrcpynW(out, PrnSkipBlanks(raw), kModelNameCch);
    lstrcpynW(ctx->work->deviceModelName, out, kModelNameCch);
    return out[0] != 0;
}

struct ModelEntry {
    WCHAR loadDll[kValueCch];
    WCHAR resDll[kValueCch];
    WCHAR version[kValueCch];
};

void read_installer_entry(const RegistryFiles& f, const WCHAR* model, ModelEntry* e) {
    StgIniReadString(model, TEXT("LoadDll32"), TEXT(""), e->loadDll, kValueCch, f.installerIni);
    StgIniReadString(model, TEXT("Version32"), TEXT(""), e->version, kValueCch, f.installerIni);
}

void read_database_entry(const RegistryFiles& f, const WCHAR* model, ModelEntry* e) {
    StgIniReadString(model, TEXT("LoadDll"), TEXT(""), e->loadDll, kValueCch, f.database);
    StgIniReadString(model, TEXT("ResDll"), TEXT(""), e->resDll, kValueCch, f.database);
    StgIniReadString(model, TEXT("Version"), TEXT(""), e->version, kValueCch, f.database);
}

void write_if_set(const RegistryFiles& f, const WCHAR* model, const WCHAR* key, const WCHAR* value) {
    if (value[0] != 0) StgIniWriteString(model, key, value, f.database);
}

// The package's entry of a model (resDll: what "ResDll" must hold) against
// the database's, without regard to case.
bool entry_differs(const RegistryFiles& f, const WCHAR* model, const WCHAR* resDll) {
    ModelEntry package = {};
    ModelEntry stored = {};
    read_installer_entry(f, model, &package);
    read_database_entry(f, model, &stored);
    return lstrcmpiW(package.loadDll, stored.loadDll) != 0 || lstrcmpiW(resDll, stored.resDll) != 0 ||
           lstrcmpiW(package.version, stored.version) != 0;
}

// -1 no list; otherwise the list was walked (1).
int walk_model_list(DriverContext* ctx, const RegistryFiles& f, bool refresh) {
    bool differs = false;
    for (int i = 1;; ++i) {
        WCHAR model[kModelNameCch] = {};
        if (!read_model_name(ctx, f, i, model)) return i == 1 ? -1 : 1;
        if (f.resDll[0] == 0) continue;
        if (refresh) {
            // Compared with the resource-module name, as the single model
            // is; from the first difference on every model registers again.
            if (!differs && entry_differs(f, model, f.resDll)) differs = true;
            if (differs) PrnRegisterModels(ctx);
            continue;
        }
        ModelEntry e = {};
        read_installer_entry(f, model, &e);
        StgIniReadString(model, TEXT("ResDll"), TEXT(""), e.resDll, kValueCch, f.modelIni);
        write_if_set(f, model, TEXT("LoadDll"), e.loadDll);
        write_if_set(f, model, TEXT("ResDll"), e.resDll);
        write_if_set(f, model, TEXT("Version"), e.version);
    }
}

// ---------------------------------------------------------------- install programs

// A value of "SystemDir%d"/"DriverDir%d" names a file below the driver
// directory: a relative path of plain names joined by "\", with no ":",
// "/", control character, empty component or component made of dots only.
bool is_contained_name(const WCHAR* value) {
    if (value[0] == TEXT('\\')) return false;
    const WCHAR* component = value;
    for (const WCHAR* p = value;; ++p) {
        if (*p == TEXT(':') || *p == TEXT('/') || (*p != 0 && *p < 0x20)) return false;
        if (*p == TEXT('\\') || *p == 0) {
            if (p == component) return false;  // empty component ("a\\b", trailing "\")
            bool dotsOnly = true;
            for (const WCHAR* q = component; q < p; ++q)
                if (*q != TEXT('.')) dotsOnly = false;
            if (dotsOnly) return false;
            if (*p == 0) return true;
            component = p + 1;
        }
    }
}

// out := the driver directory and the value, when the value names a file
// that exists, lies inside the directory once canonical, and is reached
// through no link (neither the file nor a folder on its way).
bool contained_program_path(const WCHAR* driverDir, const WCHAR* value, WCHAR* out) {
    if (!is_contained_name(value)) return false;
    const int dirLen = lstrlenW(driverDir);
    if (dirLen == 0 || driverDir[dirLen - 1] != TEXT('\\') || dirLen + lstrlenW(value) >= MAX_PATH) return false;
    WCHAR joined[MAX_PATH];
    lstrcpyW(joined, driverDir);
    lstrcatW(joined, value);
    WCHAR canonical[MAX_PATH];
    const DWORD n = GetFullPathNameW(joined, MAX_PATH, canonical, nullptr);
    if (n == 0 || n >= MAX_PATH) return false;
    if (static_cast<int>(n) <= dirLen || CompareStringOrdinal(canonical, dirLen, driverDir, dirLen, TRUE) != CSTR_EQUAL)
        return false;
    // Every step below the driver directory: no link; the last a file.
    WCHAR step[MAX_PATH];
    for (int i = dirLen;; ++i) {
        if (canonical[i] != TEXT('\\') && canonical[i] != 0) continue;
        lstrcpynW(step, canonical, i + 1);
        const DWORD attributes = GetFileAttributesW(step);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
        if (canonical[i] == 0) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
            break;
        }
    }
    lstrcpyW(out, canonical);
    return true;
}

// Starts one program hidden with an empty command line in currentDir and
// waits for it within the bound.
void start_program(const WCHAR* path, const WCHAR* currentDir, PrnInstallProgramReport* report) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    WCHAR commandLine[1] = {0};
    if (!CreateProcessW(path, commandLine, nullptr, nullptr, FALSE, 0, nullptr, currentDir, &si, &pi)) {
        ++report->failed;
        return;
    }
    ++report->started;
    // A program that does not end in time is left running; the set-up goes on.
    if (WaitForSingleObject(pi.hProcess, PRN_INSTALL_PROGRAM_WAIT_MS) == WAIT_TIMEOUT) ++report->timedOut;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

void run_program_list(const WCHAR* modelIni, const WCHAR* driverDir, const WCHAR* countKey, const WCHAR* entryFormat,
                      const WCHAR* currentDir, PrnInstallProgramReport* report) {
    const UINT count = StgIniReadInt(TEXT("Expand File"), countKey, 0, modelIni);
    for (UINT i = 1; i <= count; ++i) {
        WCHAR key[32];
        wsprintfW(key, entryFormat, static_cast<int>(i));
        WCHAR value[kValueCch] = {};
        StgIniReadString(TEXT("Expand File"), key, TEXT(""), value, kValueCch, modelIni);
        if (value[0] == 0) continue;
        WCHAR program[MAX_PATH];
        if (!contained_program_path(driverDir, value, program)) {
            ++report->refused;
            lstrcpynW(report->lastRefused, value, MAX_PATH);
            continue;
        }
        start_program(program, currentDir, report);
    }
}

}  // namespace

const WCHAR PRN_MODEL_DATABASE_INI[] = TEXT("daver.ini");

const WCHAR* PrnSkipBlanks(const WCHAR* text) {
    if (text == nullptr) return nullptr;
    while (*text == TEXT(' ')) ++text;
    return text;
}

BOOL PrnRegisterModelList(DriverContext* ctx) {
    RegistryFiles f;
    if (!load_files(ctx, &f)) return FALSE;
    return walk_model_list(ctx, f, false) > 0;
}

BOOL PrnCheckModelList(DriverContext* ctx) {
    RegistryFiles f;
    if (!load_files(ctx, &f)) return FALSE;
    return walk_model_list(ctx, f, true) > 0;
}

BOOL PrnRegisterModels(DriverContext* ctx) {
    if (PrnRegisterModelList(ctx)) return TRUE;
    RegistryFiles f;
    if (!load_files(ctx, &f)) return FALSE;
    WCHAR model[kModelNameCch] = {};
    if (!read_model_name(ctx, f, 0, model)) return FALSE;
    if (f.resDll[0] == 0) return TRUE;
    ModelEntry e = {};
    read_installer_entry(f, model, &e);
    write_if_set(f, model, TEXT("LoadDll"), e.loadDll);
    StgIniWriteString(model, TEXT("ResDll"), f.resDll, f.database);
    write_if_set(f, model, TEXT("Version"), e.version);
    return TRUE;
}

BOOL PrnRefreshModelRegistration(DriverContext* ctx) {
    if (PrnCheckModelList(ctx)) return TRUE;
    RegistryFiles f;
    if (!load_files(ctx, &f)) return FALSE;
    WCHAR model[kModelNameCch] = {};
    if (!read_model_name(ctx, f, 0, model)) return FALSE;
    if (f.resDll[0] == 0) return TRUE;
    if (entry_differs(f, model, f.resDll)) PrnRegisterModels(ctx);
    return TRUE;
}

BOOL PrnReadInstallerModelInfo(WCHAR* loadDll, DWORD cchLoadDll, WCHAR* version, DWORD cchVersion,
                               DriverContext* ctx) {
    RegistryFiles f;
    if (loadDll == nullptr || version == nullptr || !load_files(ctx, &f)) return FALSE;
    WCHAR model[kModelNameCch] = {};
    if (!read_model_name(ctx, f, 0, model)) return FALSE;
    StgIniReadString(model, TEXT("LoadDll32"), TEXT(""), loadDll, cchLoadDll, f.installerIni);
    StgIniReadString(model, TEXT("Version32"), TEXT(""), version, cchVersion, f.installerIni);
    return TRUE;
}

BOOL PrnReadModelDatabaseEntry(WCHAR* loadDll, DWORD cchLoadDll, WCHAR* resDll, DWORD cchResDll, WCHAR* version,
                               DWORD cchVersion, const WCHAR* database, DriverContext* ctx) {
    RegistryFiles f;
    if (loadDll == nullptr || resDll == nullptr || version == nullptr || database == nullptr || !load_files(ctx, &f))
        return FALSE;
    WCHAR model[kModelNameCch] = {};
    if (!read_model_name(ctx, f, 0, model)) return FALSE;
    StgIniReadString(model, TEXT("LoadDll"), TEXT(""), loadDll, cchLoadDll, database);
    StgIniReadString(model, TEXT("ResDll"), TEXT(""), resDll, cchResDll, database);
    StgIniReadString(model, TEXT("Version"), TEXT(""), version, cchVersion, database);
    return TRUE;
}

void PrnRunExpandFilePrograms(DriverContext* ctx, PrnInstallProgramReport* report) {
    PrnInstallProgramReport local = {};
    if (report == nullptr) report = &local;
    *report = PrnInstallProgramReport{};
    if (ctx == nullptr || ctx->work == nullptr) return;
    WCHAR modelIni[MAX_PATH];
    WCHAR driverDir[MAX_PATH];
    WCHAR systemDir[MAX_PATH];
    lstrcpynW(modelIni, OptGetModelIniPath(ctx), MAX_PATH);
    lstrcpynW(driverDir, OptGetDriverDirectory(ctx), MAX_PATH);
    if (modelIni[0] == 0 || driverDir[0] == 0) return;
    const UINT systemCount = StgIniReadInt(TEXT("Expand File"), TEXT("SystemDirfiles"), 0, modelIni);
    const UINT driverCount = StgIniReadInt(TEXT("Expand File"), TEXT("DriverDirfiles"), 0, modelIni);
    if (systemCount == 0 && driverCount == 0) return;
    if (systemCount != 0) {
        const UINT n = GetSystemDirectoryW(systemDir, MAX_PATH);
        if (n != 0 && n < MAX_PATH)
            run_program_list(modelIni, driverDir, TEXT("SystemDirfiles"), TEXT("SystemDir%d"), systemDir, report);
    }
    if (driverCount != 0) run_program_list(modelIni, driverDir, TEXT("DriverDirfiles"), TEXT("DriverDir%d"), driverDir, report);
}
