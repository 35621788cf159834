// Process attach and detach of a deliverable's copy of the shared core.
//
// Each library's DllMain calls these once per process: attach from the
// library's load constructor, detach from its unload destructor.
#pragma once

#include "core_flavour.h"
#include "windef.h"

#if defined(__GNUC__)
#define QUMA_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define QUMA_EXPORT extern "C"
#endif

// Sets the flavour and the module handle; answers 1.
BOOL CoreProcessAttach(CoreFlavour flavour, HINSTANCE module);
// Releases what attach and later work left in the process; answers 1.
BOOL CoreProcessDetach();
// The module handle given at attach (null before).
HINSTANCE CoreModuleHandle();
// The module handle of the library that holds this copy of the core,
// found from a code address inside it; null when the loader does not know it.
HINSTANCE CoreModuleOfSelf();
