// The text-run log of the off-screen GDI: every run the text calls draw,
// kept for tests (PlatGdiGetTextRun) and cleared when the machine root
// changes. State of this process under g_lock.

#include <mutex>
#include <vector>

#include "plat_gdi_internal.h"
#include "plat_internal.h"

namespace {

std::mutex g_lock;
std::vector<PLAT_GDI_TEXT_RUN> g_runs;

void reset_log() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_runs.clear();
}

void ensure_hook() {
    static std::once_flag once;
    std::call_once(once, [] { PlatRegisterResetHook(reset_log); });
}

}  // namespace

void GdiLogTextRun(const PLAT_GDI_TEXT_RUN& run) {
    ensure_hook();
    std::lock_guard<std::mutex> guard(g_lock);
    g_runs.push_back(run);
    g_runs.back().text[PLAT_GDI_TEXT_MAX - 1] = 0;
}

extern "C" DWORD PlatGdiTextRunCount(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<DWORD>(g_runs.size());
}

extern "C" BOOL PlatGdiGetTextRun(DWORD index, PLAT_GDI_TEXT_RUN* out) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (out == nullptr || index >= g_runs.size()) return FALSE;
    *out = g_runs[index];
    return TRUE;
}

extern "C" void PlatGdiClearTextRuns(void) { reset_log(); }
