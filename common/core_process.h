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
