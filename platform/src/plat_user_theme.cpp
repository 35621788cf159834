// The common controls' version (comctl32's DllGetVersion) and the stand-in
// visual styles of UxTheme: theme handles, whether styles are on, and a
// record of the drawing and window-theme calls.
//
// State under platuser::Lock(), dropped when the machine root changes.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>

#include "plat_user_internal.h"
#include "shlwapi.h"
#include "uxtheme.h"
#include "winerror.h"

namespace platuser {
namespace {

// Keeps a small model of visual styles in which nothing is drawn: a switch and a version number
// set by the PlatUser setters, a table of open themes, and a log of calls. OpenThemeData enters a
// window and class list in the table, and DrawThemeBackground looks them up again by handle to
// fill its log entry. The log is read back by index through PlatUserGetThemeCall. The entry points
// share these globals under Lock().
struct Theme {
    HWND window;
    std::u16string classList;
};

DWORD g_major = 0, g_minor = 0;
bool g_active = false;
std::map<uintptr_t, std::unique_ptr<Theme>> g_themes;
std::vector<PLAT_THEME_CALL> g_calls;
// Not rewound by the reset, so a handle kept from before it cannot match a theme opened later.
uintptr_t g_nextTheme = 0x50004;
std::once_flag g_hookOnce;

void hook() {
    std::call_once(g_hookOnce, [] {
        OnReset([] {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            g_major = g_minor = 0;
            g_active = false;
            g_themes.clear();
            g_calls.clear();
        });
    });
}

// Cuts text to fit and always terminates it, so cch must be at least 1. With cch 4, "Button" stops
// at n = 3 and gives "But"; a null text gives an empty string.
void copy_wide(const WCHAR* text, WCHAR* out, size_t cch) {
    size_t n = 0;
    if (text != nullptr)
        while (n + 1 < cch && text[n] != 0) ++n;
    if (n > 0) std::memcpy(out, text, n * sizeof(WCHAR));
    out[n] = 0;
}

// The caller holds Lock() and fills in the rest. The reference is good only until the next
// push_back, which may move the elements.
PLAT_THEME_CALL& new_call(const char* function) {
    g_calls.push_back(PLAT_THEME_CALL{});
    PLAT_THEME_CALL& c = g_calls.back();
    // The entry starts zeroed and the last byte is never written, so the name stays terminated.
    std::strncpy(c.function, function, sizeof c.function - 1);
    return c;
}

}  // namespace
}  // namespace platuser

using namespace platuser;

extern "C" HRESULT DllGetVersion(DLLVERSIONINFO* pdvi) {
    hook();
    // The size must match exactly, so a caller passing the longer DLLVERSIONINFO2 is refused too.
    if (pdvi == nullptr || pdvi->cbSize != sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    pdvi->dwMajorVersion = g_major;
    pdvi->dwMinorVersion = g_minor;
    pdvi->dwBuildNumber = 0;
    pdvi->dwPlatformID = DLLVER_PLATFORM_NT;
    return S_OK;
}

extern "C" BOOL IsThemeActive(void) {
    hook();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return g_active ? TRUE : FALSE;
}

extern "C" HTHEME OpenThemeData(HWND hwnd, LPCWSTR pszClassList) {
    hook();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!g_active || pszClassList == nullptr || pszClassList[0] == 0) return nullptr;
    // The handle is a map key, not a pointer to the Theme: 0x50004 first, then 0x50008.
    HTHEME h = reinterpret_cast<HTHEME>(g_nextTheme);
    g_nextTheme += 4;
    g_themes[reinterpret_cast<uintptr_t>(h)] = std::make_unique<Theme>(Theme{hwnd, pszClassList});
    return h;
}

extern "C" HRESULT CloseThemeData(HTHEME hTheme) {
    hook();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // erase returns the number removed, so closing a handle twice fails the second time.
    return g_themes.erase(reinterpret_cast<uintptr_t>(hTheme)) != 0 ? S_OK : E_INVALIDARG;
}

extern "C" HRESULT DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, const RECT* pRect,
                                       const RECT* pClipRect) {
    (void)hdc;
    (void)pClipRect;
    hook();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto it = g_themes.find(reinterpret_cast<uintptr_t>(hTheme));
    // Rejected calls leave no log entry. g_active is not consulted: a handle opened earlier still
    // works after styles are switched off.
    if (it == g_themes.end() || pRect == nullptr) return E_INVALIDARG;
    PLAT_THEME_CALL& c = new_call("DrawThemeBackground");
    c.window = it->second->window;
    copy_wide(it->second->classList.c_str(), c.classList, std::size(c.classList));
    c.part = iPartId;
    c.state = iStateId;
    c.rect = *pRect;
    return S_OK;
}

extern "C" HRESULT SetWindowTheme(HWND hwnd, LPCWSTR pszSubAppName, LPCWSTR pszSubIdList) {
    hook();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Logged even while styles are off; null and empty strings look the same in the entry.
    PLAT_THEME_CALL& c = new_call("SetWindowTheme");
    c.window = hwnd;
    copy_wide(pszSubIdList, c.classList, std::size(c.classList));
    copy_wide(pszSubAppName, c.appName, std::size(c.appName));
    return S_OK;
}

extern "C" void PlatUserSetCommonControlsVersion(DWORD major, DWORD minor) {
    hook();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_major = major;
    g_minor = minor;
}

extern "C" void PlatUserSetThemeActive(BOOL active) {
    hook();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_active = active != FALSE;
}

extern "C" DWORD PlatUserGetThemeCallCount(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return static_cast<DWORD>(g_calls.size());
}

// Index 0 is the oldest call since the last reset.
extern "C" BOOL PlatUserGetThemeCall(DWORD index, PLAT_THEME_CALL* out) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (out == nullptr || index >= g_calls.size()) return FALSE;
    *out = g_calls[index];
    return TRUE;
}
