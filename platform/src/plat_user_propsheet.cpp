// Property sheets: page handles, the modal sheet frame with its OK, Cancel
// and Apply processing and sheet messages, and the common property sheet
// host ("compstui.dll" CommonPropertySheetUIW) that collects a sheet
// callback's pages and runs them.
//
// A sheet runs a nested modal loop whose idle script is the one registered
// for PLAT_SHEET_TEMPLATE. Page records and frames live under
// platuser::Lock(); the host's calls are recorded for tests.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "compstui.h"
#include "errhandlingapi.h"
#include "plat_internal.h"
#include "plat_user_internal.h"
#include "winerror.h"

// A page handle: the caller's record copied whole (dwSize bytes).
struct _PSP {
    std::vector<uint8_t> bytes;
    PROPSHEETPAGEW* page() { return reinterpret_cast<PROPSHEETPAGEW*>(bytes.data()); }
};

namespace platuser {
namespace {

struct SheetState {
    DWORD flags = 0;
    std::vector<HPROPSHEETPAGE> pages;
    std::vector<HWND> windows;  // null until the page is first shown
    std::vector<bool> changed;
    int current = -1;
    bool ended = false;
    bool applied = false;
    bool cancelToClose = false;
};

struct HostSession {
    std::vector<HPROPSHEETPAGE> pages;
};

std::vector<PLAT_SHEET_HOST_CALL> g_hostCalls;
std::vector<HostSession*> g_sessions;  // running host sessions, innermost last
bool g_hooked = false;

void reset_sheets() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_hostCalls.clear();
}

void ensure_hook() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (g_hooked) return;
    g_hooked = true;
    OnReset(reset_sheets);
}

SheetState* sheet_of(HWND frame) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(frame);
    return w != nullptr ? static_cast<SheetState*>(w->sheet) : nullptr;
}

LRESULT notify(HWND frame, HWND page, UINT code, LPARAM lParam) {
    if (page == nullptr) return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = frame;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lParam;
    return Send(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

void enable_apply(HWND frame, const SheetState& s) {
    if (s.flags & PSH_NOAPPLYNOW) return;
    const bool any = std::find(s.changed.begin(), s.changed.end(), true) != s.changed.end();
    EnableWindow(GetDlgItem(frame, IDAPPLYNOW), any ? TRUE : FALSE);
}

// Shows page i: the current page may refuse to be left (PSN_KILLACTIVE);
// a page is made the first time it is shown.
bool activate(HWND frame, SheetState& s, int i) {
    if (i < 0 || i >= static_cast<int>(s.pages.size())) return false;
    if (i == s.current) return true;
    if (s.current >= 0) {
        if (notify(frame, s.windows[s.current], PSN_KILLACTIVE, 0) != 0) return false;
        ShowWindow(s.windows[s.current], SW_HIDE);
    }
    if (s.windows[i] == nullptr) {
        PROPSHEETPAGEW* p = s.pages[i]->page();
        if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback != nullptr && p->pfnCallback(nullptr, PSPCB_CREATE, p) == 0)
            return false;
        if (p->dwFlags & PSP_DLGINDIRECT) return false;  // in-memory templates are not read here
        s.windows[i] = MakeDialog(p->hInstance, p->pszTemplate, frame, p->pfnDlgProc, reinterpret_cast<LPARAM>(p), 0,
                                  true);
        if (s.windows[i] == nullptr) return false;
    }
    ShowWindow(s.windows[i], SW_SHOW);
    s.current = i;
    notify(frame, s.windows[i], PSN_SETACTIVE, 0);
    return true;
}

// OK (closing) and Apply: the current page must agree to be left, then
// every page made applies; a page that refuses keeps the sheet open.
bool apply(HWND frame, SheetState& s, bool closing) {
    if (s.current >= 0 && notify(frame, s.windows[s.current], PSN_KILLACTIVE, 0) != 0) return false;
    for (size_t i = 0; i < s.windows.size(); ++i) {
        LRESULT r = notify(frame, s.windows[i], PSN_APPLY, closing ? TRUE : FALSE);
        if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
        if (r == PSNRET_INVALID) {
            activate(frame, s, static_cast<int>(i));
            return false;
        }
    }
    std::fill(s.changed.begin(), s.changed.end(), false);
    s.applied = true;
    enable_apply(frame, s);
    if (closing) s.ended = true;
    return true;
}

void cancel(HWND frame, SheetState& s) {
    if (s.current >= 0 && notify(frame, s.windows[s.current], PSN_QUERYCANCEL, 0) != 0) return;
    for (HWND page : s.windows) notify(frame, page, PSN_RESET, 0);
    s.ended = true;
}

int page_index(const SheetState& s, HWND page) {
    for (size_t i = 0; i < s.windows.size(); ++i)
        if (s.windows[i] != nullptr && s.windows[i] == page) return static_cast<int>(i);
    return -1;
}

LRESULT sheet_frame_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    SheetState* s = sheet_of(h);
    if (s == nullptr) return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) apply(h, *s, true);
        else if (LOWORD(wParam) == IDCANCEL) cancel(h, *s);
        else if (LOWORD(wParam) == IDAPPLYNOW) apply(h, *s, false);
        return 0;
    case WM_CLOSE:
        cancel(h, *s);
        return 0;
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
        int i = page_index(*s, reinterpret_cast<HWND>(wParam));
        if (i >= 0) s->changed[i] = msg == PSM_CHANGED;
        enable_apply(h, *s);
        return TRUE;
    }
    case PSM_PRESSBUTTON:
        // OK processing runs whatever id the page gave the OK button.
        if (wParam == PSBTN_OK) apply(h, *s, true);
        else if (wParam == PSBTN_CANCEL) cancel(h, *s);
        else if (wParam == PSBTN_APPLYNOW) apply(h, *s, false);
        return 0;
    case PSM_APPLY:
        return apply(h, *s, false) ? TRUE : FALSE;
    case PSM_GETCURRENTPAGEHWND:
        return s->current >= 0 ? reinterpret_cast<LRESULT>(s->windows[s->current]) : 0;
    case PSM_SETCURSEL: {
        int i = static_cast<int>(wParam);
        if (lParam != 0)
            for (size_t k = 0; k < s->pages.size(); ++k)
                if (reinterpret_cast<LPARAM>(s->pages[k]) == lParam) i = static_cast<int>(k);
        return activate(h, *s, i) ? TRUE : FALSE;
    }
    case PSM_CANCELTOCLOSE:
        s->cancelToClose = true;
        return 0;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

void release_page(HPROPSHEETPAGE page) {
    if (page == nullptr) return;
    PROPSHEETPAGEW* p = page->page();
    if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback != nullptr) p->pfnCallback(nullptr, PSPCB_RELEASE, p);
    delete page;
}

}  // namespace

INT_PTR RunSheet(HWND owner, const WCHAR* caption, DWORD flags, const std::vector<HPROPSHEETPAGE>& pages,
                 UINT startPage) {
    ensure_hook();
    auto state = std::make_unique<SheetState>();
    state->flags = flags;
    state->pages = pages;
    state->windows.assign(pages.size(), nullptr);
    state->changed.assign(pages.size(), false);
    HWND frame = Make(0, u"#32770", caption != nullptr && !IS_INTRESOURCE(caption) ? caption : u"",
                      WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 420, 480, owner, 0, nullptr);
    INT_PTR result = -1;
    if (frame != nullptr) {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            Window* w = Find(frame);
            w->dialog = true;
            w->proc = sheet_frame_proc;
            w->sheet = state.get();
        }
        CreateWindowExW(0, u"BUTTON", u"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 170, 440, 75, 23,
                        frame, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(IDOK)), nullptr, nullptr);
        CreateWindowExW(0, u"BUTTON", u"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 252, 440, 75, 23, frame,
                        reinterpret_cast<HMENU>(static_cast<LONG_PTR>(IDCANCEL)), nullptr, nullptr);
        if ((flags & PSH_NOAPPLYNOW) == 0)
            CreateWindowExW(0, u"BUTTON", u"&Apply", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 334, 440, 75,
                            23, frame, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(IDAPPLYNOW)), nullptr, nullptr);
        const bool enabled = owner != nullptr && IsWindowEnabled(owner);
        if (enabled) EnableWindow(owner, FALSE);
        SetCurrentSheet(frame);
        SheetState* s = state.get();
        if (pages.empty() || activate(frame, *s, startPage < pages.size() ? static_cast<int>(startPage) : 0)) {
            auto done = [s, frame] { return s->ended || !IsWindow(frame); };
            RunModal(frame, PLAT_SHEET_TEMPLATE, done, u"property sheet waits for input");
            result = s->applied ? 1 : 0;
        }
        SetCurrentSheet(nullptr);
        if (enabled) EnableWindow(owner, TRUE);
        if (IsWindow(frame)) DestroyWindow(frame);
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (Window* w = FindAny(frame)) w->sheet = nullptr;
    }
    for (HPROPSHEETPAGE p : pages) release_page(p);
    return result;
}

}  // namespace platuser

using namespace platuser;

extern "C" HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer) {
    if (constPropSheetPagePointer == nullptr || constPropSheetPagePointer->dwSize < sizeof(PROPSHEETPAGEW) ||
        constPropSheetPagePointer->dwSize > 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* page = new _PSP;
    page->bytes.resize(constPropSheetPagePointer->dwSize);
    std::memcpy(page->bytes.data(), constPropSheetPagePointer, constPropSheetPagePointer->dwSize);
    PROPSHEETPAGEW* p = page->page();
    if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback != nullptr) p->pfnCallback(nullptr, PSPCB_ADDREF, p);
    return page;
}

extern "C" BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPage) {
    if (hPage == nullptr) return FALSE;
    release_page(hPage);
    return TRUE;
}

extern "C" INT_PTR PropertySheetW(LPCPROPSHEETHEADERW lppsph) {
    if (lppsph == nullptr || lppsph->dwSize < offsetof(PROPSHEETHEADERW, hbmWatermark) ||
        (lppsph->dwFlags & (PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_USEPSTARTPAGE)) != 0 || lppsph->nPages == 0 ||
        lppsph->phpage == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::vector<HPROPSHEETPAGE> pages(lppsph->phpage, lppsph->phpage + lppsph->nPages);
    return RunSheet(lppsph->hwndParent, lppsph->pszCaption, lppsph->dwFlags, pages, lppsph->nStartPage);
}

// ---------------------------------------------------------------- the property sheet host

namespace {

LONG_PTR host_function(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2) {
    LONG_PTR answer = 0;
    HostSession* session = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        for (HostSession* s : g_sessions)
            if (s == hComPropSheet) session = s;
    }
    if (session != nullptr) {
        if (Function == CPSFUNC_ADD_HPROPSHEETPAGE && lParam1 != 0) {
            session->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(lParam1));
            answer = lParam1;
        } else if (Function == CPSFUNC_ADD_PROPSHEETPAGEW && lParam1 != 0) {
            HPROPSHEETPAGE page = CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1));
            if (page != nullptr) session->pages.push_back(page);
            answer = reinterpret_cast<LONG_PTR>(page);
        } else if (Function == CPSFUNC_SET_RESULT) {
            answer = 1;
        }
    }
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_hostCalls.push_back(PLAT_SHEET_HOST_CALL{hComPropSheet, Function, lParam1, lParam2, answer});
    return answer;
}

}  // namespace

extern "C" LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult) {
    ensure_hook();
    if (pfnPropSheetUI == nullptr) return -1;
    HostSession session;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        g_sessions.push_back(&session);
    }
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.Version = 0x0100;
    info.Reason = PROPSHEETUI_REASON_INIT;
    info.hComPropSheet = &session;
    info.pfnComPropSheet = host_function;
    info.lParamInit = lParam;
    LONG rc = -1;
    if (pfnPropSheetUI(&info, lParam) > 0) {
        PROPSHEETUI_INFO_HEADER header{};
        header.cbSize = sizeof header;
        header.hWndParent = hWndOwner;
        info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
        std::u16string title;
        if (pfnPropSheetUI(&info, reinterpret_cast<LPARAM>(&header)) > 0 && header.pTitle != nullptr)
            title = header.pTitle;
        INT_PTR applied = RunSheet(hWndOwner, title.c_str(), 0, session.pages, 0);
        session.pages.clear();
        info.Reason = PROPSHEETUI_REASON_DESTROY;
        pfnPropSheetUI(&info, applied > 0 ? 1 : 0);
        if (pResult != nullptr) *pResult = static_cast<DWORD>(info.Result);
        rc = 1;
    } else {
        // A callback that fails its initialisation has released what it
        // made; its pages are not shown.
        for (HPROPSHEETPAGE p : session.pages) DestroyPropertySheetPage(p);
    }
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_sessions.erase(std::remove(g_sessions.begin(), g_sessions.end(), &session), g_sessions.end());
    return rc;
}

extern "C" DWORD PlatGetSheetHostCallCount(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return static_cast<DWORD>(g_hostCalls.size());
}

extern "C" BOOL PlatGetSheetHostCall(DWORD index, PLAT_SHEET_HOST_CALL* out) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (out == nullptr || index >= g_hostCalls.size()) return FALSE;
    *out = g_hostCalls[index];
    return TRUE;
}

extern "C" BOOL PlatUserIsPageChanged(HWND sheet, HWND page) {
    SheetState* s = sheet_of(sheet);
    if (s == nullptr) return FALSE;
    int i = page_index(*s, page);
    return i >= 0 && s->changed[i] ? TRUE : FALSE;
}
