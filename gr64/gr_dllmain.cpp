// Entry of the qumagr library: DllMain, run from the library's load
// constructor and unload destructor as the loader runs it on Windows.

#include "core_process.h"

QUMA_EXPORT BOOL DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
    (void)lpvReserved;
    switch (fdwReason) {
        case DLL_PROCESS_ATTACH:
            return CoreProcessAttach(CoreFlavour::Renderer, hinstDLL);
        case DLL_PROCESS_DETACH:
            return CoreProcessDetach();
        default:
            return TRUE;
    }
}

namespace {

__attribute__((constructor)) void on_load() { DllMain(CoreModuleOfSelf(), DLL_PROCESS_ATTACH, nullptr); }

__attribute__((destructor)) void on_unload() { DllMain(CoreModuleHandle(), DLL_PROCESS_DETACH, nullptr); }

}  // namespace
