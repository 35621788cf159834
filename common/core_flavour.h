// Which deliverable this copy of the shared core runs in.
//
// Each library sets its flavour at process attach; a core function that
// behaves differently in the interface library, the renderer or the API
// library asks CoreGetFlavour instead of being forked into copies.
#pragma once

enum class CoreFlavour {
    None,       // not set: tests that have not chosen one
    Interface,  // qumaui
    Renderer,   // qumagr
    Api,        // qumaexc
};

void CoreSetFlavour(CoreFlavour flavour);
CoreFlavour CoreGetFlavour();
