// The clipboard, headless: the blocks it holds by format and whether it is
// open. State of this process under g_lock, emptied when the machine root
// changes.

#include <cstring>
#include <map>
#include <mutex>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "plat_user_test.h"
#include "winbase_mem.h"
#include "winerror.h"
#include "winuser.h"

namespace {

// Implements the Win32 clipboard calls over a map holding one global memory handle per format. A
// successful OpenClipboard must come before reading, setting or emptying data, while the format
// query and PlatSetClipboardText work without it. Stored handles belong to the map, which frees
// them when they are replaced, emptied or reset.
std::mutex g_lock;
std::once_flag g_hookOnce;
bool g_open = false;
std::map<UINT, HGLOBAL> g_blocks;

// The caller must hold g_lock; std::mutex is not recursive, so locking again here would deadlock.
void free_blocks() {
    for (auto& entry : g_blocks) GlobalFree(entry.second);
    g_blocks.clear();
}

void reset_clipboard() {
    std::lock_guard<std::mutex> guard(g_lock);
    free_blocks();
    g_open = false;
}

void hook() {
    std::call_once(g_hookOnce, [] { PlatRegisterResetHook(reset_clipboard); });
}

}  // namespace

extern "C" BOOL OpenClipboard(HWND hWndNewOwner) {
    (void)hWndNewOwner;
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    // The owner window is ignored, so a second open fails even for the same window until
    // CloseClipboard runs.
    if (g_open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    g_open = true;
    return TRUE;
}

extern "C" BOOL CloseClipboard(void) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    // The blocks stay, so data set in this session can be read after the next open.
    g_open = false;
    return TRUE;
}

extern "C" BOOL EmptyClipboard(void) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    free_blocks();
    return TRUE;
}

extern "C" BOOL IsClipboardFormatAvailable(UINT format) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    return g_blocks.count(format) != 0 ? TRUE : FALSE;
}

extern "C" HANDLE GetClipboardData(UINT uFormat) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    auto it = g_blocks.find(uFormat);
    // A missing format gives null without setting the last error.
    return it != g_blocks.end() ? it->second : nullptr;
}

extern "C" HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_open || hMem == nullptr) {
        SetLastError(g_open ? ERROR_INVALID_PARAMETER : ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    auto it = g_blocks.find(uFormat);
    // Setting the same handle again must not free it, or the map would keep a dead handle.
    if (it != g_blocks.end() && it->second != hMem) GlobalFree(it->second);
    g_blocks[uFormat] = hMem;
    return hMem;
}

extern "C" BOOL PlatSetClipboardText(const char* bytes, DWORD size) {
    hook();
    HGLOBAL block = nullptr;
    if (bytes != nullptr) {
        // The extra zeroed byte ends the text: size 5 allocates 6 bytes and the last stays 0.
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size) + 1);
        if (block == nullptr) return FALSE;
        void* p = GlobalLock(block);
        if (size != 0) std::memcpy(p, bytes, size);
        GlobalUnlock(block);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    // Runs only once the new block is ready, so a failed allocation keeps the old contents; null
    // bytes just empty the clipboard.
    free_blocks();
    if (block != nullptr) g_blocks[CF_TEXT] = block;
    return TRUE;
}
