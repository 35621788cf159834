// Where a context gets its compiled model: the registered model provider.
//
// Process-wide: the provider pointer (atomic). The compiled-model list and
// the cache file take this place once the compiler and the image exist.

#include <atomic>

#include "model/model.h"

namespace {
std::atomic<MdlModelProvider> g_provider{nullptr};
}  // namespace

ModelImage* MdlLoadModel(DriverContext* ctx) {
    MdlModelProvider provider = g_provider.load();
    return provider != nullptr ? provider(ctx) : nullptr;
}

MdlModelProvider MdlRegisterModelProvider(MdlModelProvider provider) { return g_provider.exchange(provider); }
