// Entry of the qumaexc library: DllMain, called by the Windows loader,
// or run from the library's load constructor and unload destructor where
// the stand-in loads it.

#include "core_process.h"

QUMA_DEFINE_DLLMAIN(CoreFlavour::Api)
