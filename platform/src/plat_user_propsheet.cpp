// Property sheets: page handles, the modal sheet frame with its OK, Cancel
// and Apply processing and sheet messages, and the common property sheet
// host ("compstui.dll" CommonPropertySheetUIW) that collects a sheet
// callback's pages and runs them.
//
// A sheet runs a nested modal loop whose idle script is the one registered
// for PLAT_SHEET_TEMPLATE; a loop that runs out of input ends as a cancel.
// The frame's buttons are real child windows (OK, Cancel, Apply, Help 9);
// a command the frame does not know goes to the current page, whatever
// sent it. Above them a tab control (id 0x3020) holds a tab per page with
// its title, the current one selected; a page is shown in its display area
// and a click on a tab (or an arrow key on the focused tab strip) shows that
// page as PSM_SETCURSEL does. The sheet's loop passes its keys through
// PSM_ISDIALOGMESSAGE: Ctrl+Tab and Ctrl+Shift+Tab (Ctrl+PageDown and
// Ctrl+PageUp) between the pages, the rest to the dialog manager. Page records and frames live under platuser::Lock(); the host's
// calls and the pages shown are recorded for tests.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "commctrl.h"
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

// The frame's size in pixels (its screen origin is 100, 100) when no page
// template gives the size; otherwise it holds the largest page.
constexpr int kFrameWidth = 420;
constexpr int kFrameHeight = 480;
// The row of buttons below the tab control: its height with the margins,
// and the gap between the two.
constexpr int kButtonRow = 34;
constexpr int kButtonGap = 4;
// The tab control: its id and margin from the frame's edges (pixels); the
// pages lie kPageMargin inside its display area.
constexpr int kTabControlId = 0x3020;
constexpr int kTabMargin = 7;
constexpr int kPageMargin = 4;
// The tab control's frame and one row of tabs above its display area
// (TCM_ADJUSTRECT) for which the frame's size is reckoned.
constexpr int kTabRow = 22;

struct SheetState {
    DWORD flags = 0;
    std::vector<HPROPSHEETPAGE> pages;
    std::vector<HWND> windows;  // null until the page is first shown
    std::vector<bool> changed;
    int current = -1;
    bool ended = false;
    bool applied = false;
    bool cancelToClose = false;
    HWND tabs = nullptr;  // the tab control
    SIZE frame{kFrameWidth, kFrameHeight};
};

struct HostSession {
    std::vector<HPROPSHEETPAGE> pages;
};

std::vector<PLAT_SHEET_HOST_CALL> g_hostCalls;
std::vector<PLAT_SHEET_PAGE> g_pagesShown;
std::vector<HostSession*> g_sessions;  // running host sessions, innermost last
bool g_hooked = false;

void reset_sheets() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_hostCalls.clear();
    g_pagesShown.clear();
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

bool page_has_help(const SheetState& s, int i) {
    return i >= 0 && i < static_cast<int>(s.pages.size()) && (s.pages[i]->page()->dwFlags & PSP_HASHELP) != 0;
}

// Whether the sheet shows a Help button at all: the header asks for it or
// one of its pages has help.
bool sheet_has_help(const SheetState& s) {
    if (s.flags & PSH_HASHELP) return true;
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (page_has_help(s, static_cast<int>(i))) return true;
    return false;
}

void copy_cut(WCHAR* dst, size_t cch, const std::u16string& src) {
    const size_t n = std::min(src.size(), cch - 1);
    std::memcpy(dst, src.data(), n * sizeof(WCHAR));
    dst[n] = 0;
}

// Page i as the test controls show it: its template id (0 for a template
// given by name), the tab's title (PSP_USETITLE's string or resource string,
// else the template's caption) and its window once made.
void describe_page(HWND frame, const SheetState& s, int i, PLAT_SHEET_PAGE* out) {
    *out = PLAT_SHEET_PAGE{};
    const PROPSHEETPAGEW* p = s.pages[i]->page();
    out->sheet = frame;
    out->page = s.windows[i];
    out->index = static_cast<DWORD>(i);
    out->templateId = IS_INTRESOURCE(p->pszTemplate) ? static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(p->pszTemplate)) : 0;
    out->flags = p->dwFlags;
    out->changed = s.changed[i] ? TRUE : FALSE;
    std::u16string title;
    if ((p->dwFlags & PSP_USETITLE) != 0 && p->pszTitle != nullptr) {
        if (!IS_INTRESOURCE(p->pszTitle)) {
            title = p->pszTitle;
        } else {
            WCHAR text[128] = {};
            const int n = LoadStringW(p->hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(p->pszTitle)), text,
                                      static_cast<int>(std::size(text)));
            title.assign(text, n > 0 ? static_cast<size_t>(n) : 0);
        }
    } else if (out->templateId != 0) {
        ScriptDialogCaption(p->hInstance, out->templateId, &title);
    }
    copy_cut(out->title, std::size(out->title), title);
}

void enable_apply(HWND frame, const SheetState& s) {
    if (s.flags & PSH_NOAPPLYNOW) return;
    const bool any = std::find(s.changed.begin(), s.changed.end(), true) != s.changed.end();
    EnableWindow(GetDlgItem(frame, IDAPPLYNOW), any ? TRUE : FALSE);
}

// A new page in the tab control's display area, above the control in
// z-order (the tab control stays the frame's bottom child).
void place_page(HWND frame, const SheetState& s, HWND page) {
    if (s.tabs == nullptr) return;
    RECT area{};
    GetWindowRect(s.tabs, &area);
    POINT origin{area.left, area.top};
    ScreenToClient(frame, &origin);
    area = RECT{origin.x, origin.y, origin.x + area.right - area.left, origin.y + area.bottom - area.top};
    SendMessageW(s.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    SetWindowPos(page, nullptr, area.left + kPageMargin, area.top + kPageMargin, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (Window* w = Find(frame)) {
        auto& c = w->children;
        c.erase(std::remove(c.begin(), c.end(), s.tabs), c.end());
        c.push_back(s.tabs);
    }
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
        place_page(frame, s, s.windows[i]);
    }
    ShowWindow(s.windows[i], SW_SHOW);
    s.current = i;
    if (s.tabs != nullptr) SendMessageW(s.tabs, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
    if (HWND help = GetDlgItem(frame, IDHELP)) EnableWindow(help, page_has_help(s, i) ? TRUE : FALSE);
    {
        PLAT_SHEET_PAGE shown;
        describe_page(frame, s, i, &shown);
        std::lock_guard<std::recursive_mutex> guard(Lock());
        g_pagesShown.push_back(shown);
    }
    notify(frame, s.windows[i], PSN_SETACTIVE, 0);
    return true;
}

// OK (closing) and Apply: the current page must agree to be left, then
// every page made applies, in order. A page answering
// PSNRET_INVALID_NOCHANGEPAGE stops it and the current page stays;
// PSNRET_INVALID stops it and shows the refusing page.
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

void reset_pages(HWND frame, SheetState& s) {
    for (HWND page : s.windows) notify(frame, page, PSN_RESET, 0);
    s.ended = true;
}

void cancel(HWND frame, SheetState& s) {
    if (s.current >= 0 && notify(frame, s.windows[s.current], PSN_QUERYCANCEL, 0) != 0) return;
    reset_pages(frame, s);
}

void help(HWND frame, SheetState& s) {
    if (s.current >= 0) notify(frame, s.windows[s.current], PSN_HELP, 0);
}

// The page window currently shown, or null.
HWND current_page(const SheetState& s) { return s.current >= 0 ? s.windows[s.current] : nullptr; }

int page_index(const SheetState& s, HWND page) {
    for (size_t i = 0; i < s.windows.size(); ++i)
        if (s.windows[i] != nullptr && s.windows[i] == page) return static_cast<int>(i);
    return -1;
}

// The sheet's own keys: Ctrl+Tab and Ctrl+PageDown show the next page,
// Ctrl+Shift+Tab and Ctrl+PageUp the one before (wrapping), as the current
// page allows; the focus goes to the new page's first tab stop unless the
// tab strip has it. True when the key was the sheet's.
bool sheet_key(HWND frame, SheetState& s, const MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN || (GetKeyState(VK_CONTROL) & 0x8000) == 0) return false;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    int step = 0;
    if (msg->wParam == VK_TAB) step = shift ? -1 : 1;
    else if (msg->wParam == VK_NEXT) step = 1;
    else if (msg->wParam == VK_PRIOR) step = -1;
    if (step == 0) return false;
    const int n = static_cast<int>(s.pages.size());
    if (n < 2 || s.current < 0) return true;
    const bool onTabs = s.tabs != nullptr && GetFocus() == s.tabs;
    if (activate(frame, s, (s.current + step + n) % n) && !onTabs)
        if (HWND first = GetNextDlgTabItem(current_page(s), nullptr, FALSE)) {
            SetFocus(first);
            if (SendMessageW(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(first, EM_SETSEL, 0, -1);
        }
    return true;
}

LRESULT sheet_frame_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    SheetState* s = sheet_of(h);
    if (s == nullptr) return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    case WM_COMMAND:
        // The frame's own ids by what they are; any other (a button the
        // page added to the frame, or a command sent to it) is the page's.
        switch (LOWORD(wParam)) {
        case IDOK: apply(h, *s, true); return 0;
        case IDCANCEL: cancel(h, *s); return 0;
        case IDAPPLYNOW: apply(h, *s, false); return 0;
        case IDHELP: help(h, *s); return 0;
        default: {
            HWND page = current_page(*s);
            return page != nullptr ? Send(page, WM_COMMAND, wParam, lParam) : 0;
        }
        }
    case WM_CLOSE:
        cancel(h, *s);
        return 0;
    case WM_NOTIFY: {
        // A click on a tab: the page it names, or back to the current tab
        // when the current page refuses to be left.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header == nullptr || header->hwndFrom != s->tabs || s->tabs == nullptr)
            return DefWindowProcW(h, msg, wParam, lParam);
        if (header->code == TCN_SELCHANGE) {
            const int i = static_cast<int>(SendMessageW(s->tabs, TCM_GETCURSEL, 0, 0));
            if (!activate(h, *s, i) && s->current >= 0)
                SendMessageW(s->tabs, TCM_SETCURSEL, static_cast<WPARAM>(s->current), 0);
        }
        return 0;
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
        int i = page_index(*s, reinterpret_cast<HWND>(wParam));
        if (i >= 0) s->changed[i] = msg == PSM_CHANGED;
        enable_apply(h, *s);
        return TRUE;
    }
    case PSM_PRESSBUTTON:
        // By the button's role, not its id: OK processing runs whatever id
        // the page gave the OK button.
        if (wParam == PSBTN_OK) apply(h, *s, true);
        else if (wParam == PSBTN_CANCEL) cancel(h, *s);
        else if (wParam == PSBTN_APPLYNOW) apply(h, *s, false);
        else if (wParam == PSBTN_HELP) help(h, *s);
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
    case PSM_SETCURSELID:
        for (size_t k = 0; k < s->pages.size(); ++k) {
            const LPCWSTR t = s->pages[k]->page()->pszTemplate;
            if (IS_INTRESOURCE(t) && static_cast<LPARAM>(reinterpret_cast<ULONG_PTR>(t)) == lParam)
                return activate(h, *s, static_cast<int>(k)) ? TRUE : FALSE;
        }
        return FALSE;
    case PSM_CANCELTOCLOSE:
        s->cancelToClose = true;
        return 0;
    case PSM_ISDIALOGMESSAGE:
        return sheet_key(h, *s, reinterpret_cast<MSG*>(lParam)) || IsDialogMessageW(h, reinterpret_cast<MSG*>(lParam));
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

// The frame's buttons along its bottom edge, right-aligned, in the order
// OK, Cancel, Apply, Help; Apply only without PSH_NOAPPLYNOW, Help shown
// only when the sheet has help (enabled while the current page has it).
void make_buttons(HWND frame, const SheetState& s) {
    struct Button {
        int id;
        const char16_t* text;
        DWORD style;
        bool present;
    };
    const bool help = sheet_has_help(s);
    const Button buttons[] = {
        {IDOK, u"OK", WS_VISIBLE | BS_DEFPUSHBUTTON, true},
        {IDCANCEL, u"Cancel", WS_VISIBLE, true},
        {IDAPPLYNOW, u"&Apply", WS_VISIBLE | WS_DISABLED, (s.flags & PSH_NOAPPLYNOW) == 0},
        {IDHELP, u"Help", static_cast<DWORD>(help ? WS_VISIBLE | WS_DISABLED : WS_DISABLED), true},
    };
    const int width = 75, height = 23, gap = 7, right = s.frame.cx - 11, top = s.frame.cy - kButtonRow;
    int shown = 0;
    for (const Button& b : buttons)
        if (b.present && (b.style & WS_VISIBLE) != 0) ++shown;
    int x = right - shown * width - (shown - 1) * gap;
    for (const Button& b : buttons) {
        if (!b.present) continue;
        const bool visible = (b.style & WS_VISIBLE) != 0;
        CreateWindowExW(0, u"BUTTON", b.text, WS_CHILD | WS_TABSTOP | b.style, visible ? x : right - width, top,
                        width, height, frame, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(b.id)), nullptr, nullptr);
        if (visible) x += width + gap;
    }
}

// The tab control above the buttons, a tab per page with its title, in as
// many rows as the titles need (TCS_MULTILINE). The frame was sized for one
// row of tabs (kTabRow); further rows make frame and tab control that much
// taller and move the buttons down, so that every page keeps its size.
void make_tabs(HWND frame, SheetState& s) {
    const int bottom = s.frame.cy - kButtonRow - kButtonGap;
    s.tabs = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TCS_MULTILINE, kTabMargin,
                             kTabMargin, s.frame.cx - 2 * kTabMargin, bottom - kTabMargin, frame,
                             reinterpret_cast<HMENU>(static_cast<LONG_PTR>(kTabControlId)), nullptr, nullptr);
    if (s.tabs == nullptr) return;
    if (HFONT font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))
        SendMessageW(s.tabs, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (size_t i = 0; i < s.pages.size(); ++i) {
        PLAT_SHEET_PAGE page;
        describe_page(frame, s, static_cast<int>(i), &page);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = page.title;
        SendMessageW(s.tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    RECT area{0, 0, s.frame.cx - 2 * kTabMargin, bottom - kTabMargin};
    SendMessageW(s.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    const int extra = static_cast<int>(area.top) - kTabRow;
    if (extra <= 0) return;
    std::vector<HWND> buttons;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (Window* w = Find(frame))
            for (HWND child : w->children)
                if (child != s.tabs) buttons.push_back(child);
    }
    s.frame.cy += extra;
    SetWindowPos(frame, nullptr, 0, 0, s.frame.cx, s.frame.cy, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(s.tabs, nullptr, 0, 0, s.frame.cx - 2 * kTabMargin, bottom + extra - kTabMargin,
                 SWP_NOMOVE | SWP_NOZORDER);
    for (HWND b : buttons) {
        RECT r{};
        GetWindowRect(b, &r);
        POINT at{r.left, r.top};
        ScreenToClient(frame, &at);
        SetWindowPos(b, nullptr, at.x, at.y + extra, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
}

// The frame's size for the largest page template of the sheet: the page
// within the tab control's display area, the buttons below.
SIZE frame_size(const std::vector<HPROPSHEETPAGE>& pages) {
    SIZE largest{0, 0};
    for (HPROPSHEETPAGE page : pages) {
        const PROPSHEETPAGEW* p = page->page();
        SIZE size{};
        if ((p->dwFlags & PSP_DLGINDIRECT) != 0 || !IS_INTRESOURCE(p->pszTemplate) ||
            !ScriptDialogSize(p->hInstance, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(p->pszTemplate)), &size))
            continue;
        largest.cx = std::max(largest.cx, size.cx);
        largest.cy = std::max(largest.cy, size.cy);
    }
    if (largest.cx == 0 || largest.cy == 0) return SIZE{kFrameWidth, kFrameHeight};
    RECT area{0, 0, largest.cx + 2 * kPageMargin, largest.cy + 2 * kPageMargin};
    area.left -= 2;  // the tab control's frame and row of tabs (TCM_ADJUSTRECT, larger)
    area.right += 2;
    area.bottom += 2;
    area.top -= kTabRow;
    return SIZE{area.right - area.left + 2 * kTabMargin, area.bottom - area.top + kTabMargin + kButtonGap + kButtonRow};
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
    state->frame = frame_size(pages);
    HWND frame = Make(0, u"#32770", caption != nullptr && !IS_INTRESOURCE(caption) ? caption : u"",
                      WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, state->frame.cx, state->frame.cy, owner, 0,
                      nullptr);
    INT_PTR result = -1;
    if (frame != nullptr) {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            Window* w = Find(frame);
            w->dialog = true;
            w->proc = sheet_frame_proc;
            w->sheet = state.get();
        }
        make_buttons(frame, *state);
        make_tabs(frame, *state);
        const bool enabled = owner != nullptr && IsWindowEnabled(owner);
        if (enabled) EnableWindow(owner, FALSE);
        SetCurrentSheet(frame);
        SheetState* s = state.get();
        if (pages.empty() || activate(frame, *s, startPage < pages.size() ? static_cast<int>(startPage) : 0)) {
            auto done = [s, frame] { return s->ended || !IsWindow(frame); };
            // A sheet left waiting for input is closed as its close box
            // closes it: the pages are reset.
            if (!RunModal(frame, PLAT_SHEET_TEMPLATE, done, u"property sheet waits for input") && IsWindow(frame))
                reset_pages(frame, *s);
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
        (lppsph->dwFlags & (PSH_MODELESS | PSH_USEPSTARTPAGE)) != 0 || lppsph->nPages == 0 ||
        lppsph->phpage == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::vector<HPROPSHEETPAGE> pages;
    if ((lppsph->dwFlags & PSH_PROPSHEETPAGE) != 0) {
        // Page records, each as long as its dwSize says: made into pages
        // here, released with the sheet.
        const auto* at = reinterpret_cast<const BYTE*>(lppsph->ppsp);
        for (UINT i = 0; i < lppsph->nPages; ++i) {
            const auto* record = reinterpret_cast<LPCPROPSHEETPAGEW>(at);
            HPROPSHEETPAGE page = CreatePropertySheetPageW(record);
            if (page == nullptr) {
                for (HPROPSHEETPAGE p : pages) DestroyPropertySheetPage(p);
                SetLastError(ERROR_INVALID_PARAMETER);
                return -1;
            }
            pages.push_back(page);
            at += record->dwSize;
        }
    } else {
        pages.assign(lppsph->phpage, lppsph->phpage + lppsph->nPages);
    }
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

extern "C" DWORD PlatUserGetSheetPageCount(HWND sheet) {
    SheetState* s = sheet_of(sheet);
    return s != nullptr ? static_cast<DWORD>(s->pages.size()) : 0;
}

extern "C" BOOL PlatUserGetSheetPage(HWND sheet, DWORD index, PLAT_SHEET_PAGE* out) {
    SheetState* s = sheet_of(sheet);
    if (s == nullptr || out == nullptr || index >= s->pages.size()) return FALSE;
    describe_page(sheet, *s, static_cast<int>(index), out);
    return TRUE;
}

extern "C" DWORD PlatUserGetPageShownCount(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return static_cast<DWORD>(g_pagesShown.size());
}

extern "C" BOOL PlatUserGetPageShown(DWORD index, PLAT_SHEET_PAGE* out) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (out == nullptr || index >= g_pagesShown.size()) return FALSE;
    *out = g_pagesShown[index];
    return TRUE;
}

extern "C" BOOL PlatUserIsPageChanged(HWND sheet, HWND page) {
    SheetState* s = sheet_of(sheet);
    if (s == nullptr) return FALSE;
    int i = page_index(*s, page);
    return i >= 0 && s->changed[i] ? TRUE : FALSE;
}
