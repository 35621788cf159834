// The common controls' version and visual styles as the engine reaches
// them: by loading the module by name and looking up the export.

#include <gtest/gtest.h>

#include <string>

#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "shlwapi.h"
#include "uxtheme.h"
#include "windows.h"
#include "winerror.h"

namespace {

// Exercises comctl32's version export and the uxtheme functions through pointers obtained with
// LoadLibraryW and GetProcAddress, so module presence and export lookup are tested along with the
// calls. The Plat setters change what later loads and calls report, and the tests check the state
// before and after using them. Successful drawing and SetWindowTheme calls are then read back by
// index from a call log.
class PlatUserTheme : public PlatTest {};

template <typename F>
F export_of(HMODULE m, const char* name) {
    // The step through void* avoids compiler warnings about casting between unrelated function
    // types. A missing export stays null, so callers test the pointer before using it.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// Version of the common controls as major * 100 + minor, 0 on any failure.
DWORD common_controls_version(DWORD cbSize = sizeof(DLLVERSIONINFO)) {
    HMODULE m = LoadLibraryW(u"comctl32.dll");
    if (m == nullptr) return 0;
    auto get = export_of<DLLGETVERSIONPROC>(m, "DllGetVersion");
    DWORD v = 0;
    DLLVERSIONINFO info{};
    info.cbSize = cbSize;
    // An absent export or a negative HRESULT leaves v at 0. Version 6.10 gives 6 * 100 + 10 = 610.
    if (get != nullptr && get(&info) >= 0) v = info.dwMajorVersion * 100 + info.dwMinorVersion;
    FreeLibrary(m);
    return v;
}

TEST_F(PlatUserTheme, CommonControlsVersionIsWhatTheTestSet) {
    EXPECT_EQ(common_controls_version(), 0u);
    PlatUserSetCommonControlsVersion(6, 10);
    EXPECT_EQ(common_controls_version(), 610u);
    EXPECT_EQ(common_controls_version(24), 0u);  // a wrong size is refused
    // Version 6.10 was set above and not withdrawn, so the 0 expected next comes from the module
    // being missing.
    PlatSetModuleMissing(u"comctl32.dll", TRUE);
    EXPECT_EQ(common_controls_version(), 0u);
}

TEST_F(PlatUserTheme, UxThemeIsAbsentUntilMadePresent) {
    EXPECT_EQ(LoadLibraryW(u"UxTheme.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    PlatSetModuleMissing(u"UxTheme.dll", FALSE);
    HMODULE m = LoadLibraryW(u"UxTheme.DLL");
    ASSERT_NE(m, nullptr);
    auto isActive = export_of<decltype(&IsThemeActive)>(m, "IsThemeActive");
    auto open = export_of<decltype(&OpenThemeData)>(m, "OpenThemeData");
    auto draw = export_of<decltype(&DrawThemeBackground)>(m, "DrawThemeBackground");
    auto close = export_of<decltype(&CloseThemeData)>(m, "CloseThemeData");
    auto setTheme = export_of<decltype(&SetWindowTheme)>(m, "SetWindowTheme");
    ASSERT_TRUE(isActive && open && draw && close && setTheme);
    EXPECT_EQ(GetProcAddress(m, "DllGetVersion"), nullptr);  // comctl32's, not this module's

    HWND w = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(isActive());
    EXPECT_EQ(open(w, u"Tab"), nullptr);  // styles off: no theme
    PlatUserSetThemeActive(TRUE);
    EXPECT_TRUE(isActive());
    HTHEME t = open(w, u"Tab");
    ASSERT_NE(t, nullptr);
    const RECT r{1, 2, 30, 40};
    EXPECT_EQ(draw(t, nullptr, 9, 0, &r, nullptr), S_OK);
    EXPECT_EQ(draw(t, nullptr, 9, 0, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(setTheme(w, u" ", u" "), S_OK);
    EXPECT_EQ(close(t), S_OK);
    EXPECT_EQ(close(t), E_INVALIDARG);
    EXPECT_EQ(draw(t, nullptr, 9, 0, &r, nullptr), E_INVALIDARG);

    // Only the first draw and setTheme are logged. The draw without a rectangle and the one on the
    // closed handle were refused, and opening or closing a theme adds no entry.
    ASSERT_EQ(PlatUserGetThemeCallCount(), 2u);
    PLAT_THEME_CALL c{};
    ASSERT_TRUE(PlatUserGetThemeCall(0, &c));
    EXPECT_STREQ(c.function, "DrawThemeBackground");
    EXPECT_EQ(c.window, w);
    // The draw call passes no class name; the log takes it from the handle that open returned for
    // "Tab".
    EXPECT_EQ(std::u16string(c.classList), u"Tab");
    EXPECT_EQ(c.part, 9);
    EXPECT_EQ(c.rect.right, 30);
    ASSERT_TRUE(PlatUserGetThemeCall(1, &c));
    EXPECT_STREQ(c.function, "SetWindowTheme");
    EXPECT_EQ(std::u16string(c.appName), u" ");
    EXPECT_EQ(std::u16string(c.classList), u" ");
    FreeLibrary(m);
    DestroyWindow(w);
}

}  // namespace
