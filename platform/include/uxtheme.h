// Visual styles. The built-in "UxTheme.dll" is absent unless the test makes
// it present (PlatSetModuleMissing(u"UxTheme.dll", FALSE)); then these are
// its exports. Names and values as published.
#pragma once

#include "windef.h"
#include "winuser.h"

struct HTHEME__ { int unused; };
typedef HTHEME__* HTHEME;

#ifdef __cplusplus
extern "C" {
#endif
// Whether visual styles are on (PlatUserSetThemeActive; off by default).
BOOL IsThemeActive(void);
// A theme handle for the window and class list while styles are on; null
// otherwise.
HTHEME OpenThemeData(HWND hwnd, LPCWSTR pszClassList);
HRESULT CloseThemeData(HTHEME hTheme);
// Recorded (PlatUserGetThemeCall); drawing comes with the off-screen
// drawing surfaces. E_INVALIDARG for an unknown theme or a null rectangle.
HRESULT DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, const RECT* pRect,
                            const RECT* pClipRect);
// Recorded (PlatUserGetThemeCall).
HRESULT SetWindowTheme(HWND hwnd, LPCWSTR pszSubAppName, LPCWSTR pszSubIdList);
#ifdef __cplusplus
}
#endif
