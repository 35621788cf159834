// Process attach and detach of the shared core, and the module handle of the
// library that carries it.
//
// Attach and detach run on the loader's thread while no other thread of this
// library runs; g_processGuard keeps a stray second call from redoing them.

#include "core_process.h"

#include <mutex>

#include "libloaderapi.h"
#include "model/model.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_job_control.h"

namespace {
HINSTANCE g_module = nullptr;
std::mutex g_processGuard;
bool g_attached = false;
}  // namespace

BOOL CoreProcessAttach(CoreFlavour flavour, HINSTANCE module) {
    std::lock_guard<std::mutex> guard(g_processGuard);
    CoreSetFlavour(flavour);
    g_module = module;
    if (g_attached) return TRUE;
    OptInitContextCache();
    StgInitProcessLocks();
    StgResetPlatformAnswers();
    g_attached = true;
    return TRUE;
}

BOOL CoreProcessDetach() {
    std::lock_guard<std::mutex> guard(g_processGuard);
    if (!g_attached) return TRUE;
    MdlFreeModelList();  // first: the process-wide model list, before the parked contexts go
    OptPurgeContextCache(1);
    OptReleaseBufferTable();
    StgReleaseJobControlTable();
    StgFreeProcessLocks();
    g_attached = false;
    g_module = nullptr;
    return TRUE;
}

BOOL CoreIsProcessAttached() {
    std::lock_guard<std::mutex> guard(g_processGuard);
    return g_attached ? TRUE : FALSE;
}

HINSTANCE CoreModuleHandle() { return g_module; }

HINSTANCE CoreModuleOfSelf() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&CoreModuleOfSelf), &module))
        return nullptr;
    return module;
}

BOOL CoreDllMain(CoreFlavour flavour, HINSTANCE module, DWORD reason) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            return CoreProcessAttach(flavour, module);
        case DLL_PROCESS_DETACH:
            return CoreProcessDetach();
        default:
            return TRUE;
    }
}
