// GDI calls declared but not built yet: each answers failure (null, FALSE,
// 0, CLR_INVALID or GDI_ERROR as its kind) with ERROR_CALL_NOT_IMPLEMENTED.
// A line goes when its real body lands in its own file.

#include "errhandlingapi.h"
#include "plat_gdi_internal.h"
#include "winerror.h"

namespace {
template <class T>
T pending(T answer) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return answer;
}
}  // namespace

// ==== gdi

// ==== draw
extern "C" BOOL MoveToEx(HDC, int, int, LPPOINT) { return pending(FALSE); }
extern "C" BOOL LineTo(HDC, int, int) { return pending(FALSE); }
extern "C" BOOL Polyline(HDC, const POINT*, int) { return pending(FALSE); }
extern "C" BOOL PolylineTo(HDC, const POINT*, DWORD) { return pending(FALSE); }
extern "C" BOOL Polygon(HDC, const POINT*, int) { return pending(FALSE); }
extern "C" BOOL PolyPolygon(HDC, const POINT*, const INT*, int) { return pending(FALSE); }
// Records the call (PlatGetGdiRectangle) and draws nothing yet.
extern "C" BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    if (hdc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    GdiRecordRectangle(hdc, RECT{left, top, right, bottom});
    return TRUE;
}
extern "C" BOOL Ellipse(HDC, int, int, int, int) { return pending(FALSE); }
extern "C" BOOL RoundRect(HDC, int, int, int, int, int, int) { return pending(FALSE); }
extern "C" BOOL Arc(HDC, int, int, int, int, int, int, int, int) { return pending(FALSE); }
extern "C" BOOL Pie(HDC, int, int, int, int, int, int, int, int) { return pending(FALSE); }
extern "C" BOOL Chord(HDC, int, int, int, int, int, int, int, int) { return pending(FALSE); }
extern "C" BOOL BeginPath(HDC) { return pending(FALSE); }
extern "C" BOOL EndPath(HDC) { return pending(FALSE); }
extern "C" BOOL AbortPath(HDC) { return pending(FALSE); }
extern "C" BOOL StrokePath(HDC) { return pending(FALSE); }
extern "C" BOOL FillPath(HDC) { return pending(FALSE); }
extern "C" BOOL StrokeAndFillPath(HDC) { return pending(FALSE); }
extern "C" BOOL ExtTextOutW(HDC, int, int, UINT, const RECT*, LPCWSTR, UINT, const INT*) { return pending(FALSE); }
extern "C" BOOL TextOutW(HDC, int, int, LPCWSTR, int) { return pending(FALSE); }
extern "C" int DrawTextW(HDC, LPCWSTR, int, LPRECT, UINT) { return pending(0); }
extern "C" BOOL GetTextExtentPoint32W(HDC, LPCWSTR, int, LPSIZE) { return pending(FALSE); }
extern "C" BOOL GetTextExtentPointW(HDC, LPCWSTR, int, LPSIZE) { return pending(FALSE); }
extern "C" BOOL GetTextMetricsW(HDC, LPTEXTMETRICW) { return pending(FALSE); }
extern "C" BOOL GetCharABCWidthsW(HDC, UINT, UINT, LPABC) { return pending(FALSE); }
extern "C" BOOL GetCharWidth32W(HDC, UINT, UINT, LPINT) { return pending(FALSE); }
extern "C" int GetTextFaceW(HDC, int, LPWSTR) { return pending(0); }
