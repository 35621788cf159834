// Debugger output: OutputDebugStringW appends its text (UTF-8) to the text
// a debugger of this process would have shown, which PlatGetDebugOutput
// answers. The text of this process is cleared when the machine root
// changes and is kept to its last 64 KiB. g_lock guards it.

#include <cstring>
#include <mutex>
#include <string>

#include "debugapi.h"
#include "plat_internal.h"
#include "plat_debug_test.h"

namespace {

constexpr size_t kKeptBytes = 64 * 1024;

std::mutex g_lock;
std::string g_output;
std::once_flag g_hookOnce;

void reset_output() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_output.clear();
}

void hook() {
    std::call_once(g_hookOnce, [] { PlatRegisterResetHook(reset_output); });
}

}  // namespace

extern "C" void OutputDebugStringW(LPCWSTR lpOutputString) {
    hook();
    if (lpOutputString == nullptr) return;
    const std::string text = PlatUtf16ToUtf8(lpOutputString);
    std::lock_guard<std::mutex> guard(g_lock);
    g_output += text;
    if (g_output.size() > kKeptBytes) g_output.erase(0, g_output.size() - kKeptBytes);
}

extern "C" DWORD PlatGetDebugOutput(char* buf, DWORD cbBuf) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    if (buf != nullptr && cbBuf != 0) {
        const size_t n = g_output.size() < cbBuf - 1 ? g_output.size() : cbBuf - 1;
        std::memcpy(buf, g_output.data(), n);
        buf[n] = 0;
    }
    return static_cast<DWORD>(g_output.size());
}
