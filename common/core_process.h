// Process attach and detach of a deliverable's copy of the shared core.
//
// Each library's DllMain calls these once per process: attach from the
// library's load constructor, detach from its unload destructor. Each
// library carries its own copy of the core, so each has its own context
// caches, cache locks and settings mutex handle.
#pragma once

#include "core_flavour.h"
#include "windef.h"

#if defined(__GNUC__)
#define QUMA_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define QUMA_EXPORT extern "C"
#endif

// Sets the flavour and the module handle; the first attach of the process
// (or the first after a detach) also clears the context caches, creates
// cache lock 1 and then cache lock 2, and forgets the cached platform
// answers (the settings mutex handle is none until the first settings lock).
// Answers 1.
BOOL CoreProcessAttach(CoreFlavour flavour, HINSTANCE module);
// After an attach: frees the model list, then every parked context, then the
// cache locks and the settings mutex handle; a detach without an attach does
// nothing. Answers 1.
BOOL CoreProcessDetach();
// Whether attach has run and detach has not.
BOOL CoreIsProcessAttached();
// The module handle given at attach (null before).
HINSTANCE CoreModuleHandle();
// The module handle of the library that holds this copy of the core,
// found from a code address inside it; null when the loader does not know it.
HINSTANCE CoreModuleOfSelf();

// The body of each library's DllMain: process attach and detach of the core
// as the given flavour; thread notifications need nothing. Answers 1.
BOOL CoreDllMain(CoreFlavour flavour, HINSTANCE module, DWORD reason);

// Defines a library's DllMain export and runs it from the library's load
// constructor and unload destructor, as the loader does on Windows.
#define QUMA_DEFINE_DLLMAIN(flavour)                                                      \
    QUMA_EXPORT BOOL DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {   \
        (void)lpvReserved;                                                               \
        return CoreDllMain(flavour, hinstDLL, fdwReason);                                \
    }                                                                                    \
    __attribute__((constructor)) static void quma_on_load() {                            \
        DllMain(CoreModuleOfSelf(), DLL_PROCESS_ATTACH, nullptr);                        \
    }                                                                                    \
    __attribute__((destructor)) static void quma_on_unload() {                           \
        DllMain(CoreModuleHandle(), DLL_PROCESS_DETACH, nullptr);                        \
    }
