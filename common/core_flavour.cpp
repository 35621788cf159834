// Process-wide flavour of the shared core (one value per loaded library,
// since each library carries its own copy of the core).

#include "core_flavour.h"

#include <atomic>

namespace {
std::atomic<CoreFlavour> g_flavour{CoreFlavour::None};
}  // namespace

void CoreSetFlavour(CoreFlavour flavour) { g_flavour.store(flavour, std::memory_order_relaxed); }

CoreFlavour CoreGetFlavour() { return g_flavour.load(std::memory_order_relaxed); }
