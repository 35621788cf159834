// Process attach and detach of the shared core, and the module handle of the
// library that carries it.

#include "core_process.h"

#include "libloaderapi.h"

namespace {
HINSTANCE g_module = nullptr;
}  // namespace

BOOL CoreProcessAttach(CoreFlavour flavour, HINSTANCE module) {
    CoreSetFlavour(flavour);
    g_module = module;
    return TRUE;
}

BOOL CoreProcessDetach() {
    g_module = nullptr;
    return TRUE;
}

HINSTANCE CoreModuleHandle() { return g_module; }

HINSTANCE CoreModuleOfSelf() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&CoreModuleOfSelf), &module))
        return nullptr;
    return module;
}
