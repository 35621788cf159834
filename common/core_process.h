// Process attach and detach of a deliverable's copy of the shared core.
//
// Each library's DllMain calls these once per process: attach from the
// library's load constructor, detach from its unload destructor. Each
// library carries its own copy of the core, so each has its own context
// caches, cache locks and settings mutex handle.
#pragma once

#include "core_flavour.h"
#include "windef.h"

// An entry point of a library. On Windows a library exports exactly the
// names of its DEF file (qumagr.def, qumaui.def, qumaexc.def); elsewhere
// the libraries are built with hidden visibility and export what this marks.
#if defined(_WIN32) || !defined(__GNUC__)
#define QUMA_EXPORT extern "C"
#else
#define QUMA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Where no loader calls DllMain (the stand-in loads libraries with the
// system's own loader), the library's load constructor runs its attach and
// its unload destructor its detach with the handle detachModule. On Windows
// the loader calls DllMain, and nothing else may: the core would attach
// twice.
#if defined(_WIN32)
#define QUMA_RUN_DLLMAIN_AT_LOAD(detachModule)
#else
#define QUMA_RUN_DLLMAIN_AT_LOAD(detachModule)                        \
    __attribute__((constructor)) static void quma_on_load() {        \
        DllMain(CoreModuleOfSelf(), DLL_PROCESS_ATTACH, nullptr);     \
    }                                                                 \
    __attribute__((destructor)) static void quma_on_unload() {       \
        DllMain((detachModule), DLL_PROCESS_DETACH, nullptr);         \
    }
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

// Defines a library's DllMain export, called by the loader (see
// QUMA_RUN_DLLMAIN_AT_LOAD).
#define QUMA_DEFINE_DLLMAIN(flavour)                                                             \
    QUMA_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {   \
        (void)lpvReserved;                                                                      \
        return CoreDllMain(flavour, hinstDLL, fdwReason);                                       \
    }                                                                                           \
    QUMA_RUN_DLLMAIN_AT_LOAD(CoreModuleHandle())
