// Rectangle arithmetic of the window system (SetRect, IntersectRect, ...),
// as drawing code uses it. No state.

#include <algorithm>

#include "winuser.h"

namespace {
// Right and bottom are exclusive, so equal edges enclose no pixel, and inverted edges count as
// empty too.
bool empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
}  // namespace

// Edges are stored as given; left may exceed right.
extern "C" BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (lprc == nullptr) return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}

extern "C" BOOL SetRectEmpty(LPRECT lprc) { return SetRect(lprc, 0, 0, 0, 0); }

extern "C" BOOL CopyRect(LPRECT lprcDst, const RECT* lprcSrc) {
    if (lprcDst == nullptr || lprcSrc == nullptr) return FALSE;
    *lprcDst = *lprcSrc;
    return TRUE;
}

extern "C" BOOL OffsetRect(LPRECT lprc, int dx, int dy) {
    if (lprc == nullptr) return FALSE;
    lprc->left += dx;
    lprc->right += dx;
    lprc->top += dy;
    lprc->bottom += dy;
    return TRUE;
}

extern "C" BOOL InflateRect(LPRECT lprc, int dx, int dy) {
    if (lprc == nullptr) return FALSE;
    // Both sides move, so the width changes by 2 * dx. Negative amounts shrink and may invert:
    // {0,0,10,10} by -6 becomes {6,6,4,4}, which counts as empty.
    lprc->left -= dx;
    lprc->right += dx;
    lprc->top -= dy;
    lprc->bottom += dy;
    return TRUE;
}

extern "C" BOOL IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
    if (lprcDst == nullptr) return FALSE;
    // A missing source still clears the destination, unlike in UnionRect.
    if (lprcSrc1 == nullptr || lprcSrc2 == nullptr) {
        *lprcDst = RECT{};
        return FALSE;
    }
    // Built in a local first, so the destination may be one of the sources. {0,0,10,10} and
    // {5,5,20,8} give {5,5,10,8}.
    const RECT r{std::max(lprcSrc1->left, lprcSrc2->left), std::max(lprcSrc1->top, lprcSrc2->top),
                 std::min(lprcSrc1->right, lprcSrc2->right), std::min(lprcSrc1->bottom, lprcSrc2->bottom)};
    // Rectangles that only touch end here: right 10 against left 10 leaves no width.
    if (empty(r)) {
        *lprcDst = RECT{};
        return FALSE;
    }
    *lprcDst = r;
    return TRUE;
}

// An empty rectangle adds nothing; FALSE when both are empty.
extern "C" BOOL UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
    if (lprcDst == nullptr || lprcSrc1 == nullptr || lprcSrc2 == nullptr) return FALSE;
    const bool e1 = empty(*lprcSrc1), e2 = empty(*lprcSrc2);
    if (e1 && e2) {
        *lprcDst = RECT{};
        return FALSE;
    }
    // Without these cases an empty {50,50,50,50} would stretch the result out to 50.
    if (e1) {
        *lprcDst = *lprcSrc2;
    } else if (e2) {
        *lprcDst = *lprcSrc1;
    } else {
        *lprcDst = RECT{std::min(lprcSrc1->left, lprcSrc2->left), std::min(lprcSrc1->top, lprcSrc2->top),
                        std::max(lprcSrc1->right, lprcSrc2->right), std::max(lprcSrc1->bottom, lprcSrc2->bottom)};
    }
    return TRUE;
}

// Null counts as empty.
extern "C" BOOL IsRectEmpty(const RECT* lprc) { return lprc == nullptr || empty(*lprc) ? TRUE : FALSE; }

// Compares edges, not area, so two empty rectangles at different places are unequal.
extern "C" BOOL EqualRect(const RECT* lprc1, const RECT* lprc2) {
    if (lprc1 == nullptr || lprc2 == nullptr) return FALSE;
    return lprc1->left == lprc2->left && lprc1->top == lprc2->top && lprc1->right == lprc2->right &&
                   lprc1->bottom == lprc2->bottom
               ? TRUE
               : FALSE;
}

extern "C" BOOL PtInRect(const RECT* lprc, POINT pt) {
    if (lprc == nullptr) return FALSE;
    // {0,0,10,10} holds (0,0) and (9,9) but not (10,5).
    return pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom ? TRUE : FALSE;
}
