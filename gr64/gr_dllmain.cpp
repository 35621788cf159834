// Entry of the qumagr library: DllMain, run from the library's load
// constructor and unload destructor.

#include "core_process.h"

QUMA_DEFINE_DLLMAIN(CoreFlavour::Renderer)
