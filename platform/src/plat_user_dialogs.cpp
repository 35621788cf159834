// Message boxes and modeless dialogs, headless: MessageBoxW records each box
// and answers from the test's queue or policy; CreateDialogParamW makes a
// recorded window whose title and control texts are kept for reading back.
//
// State of this process under g_lock, cleared when the machine root
// changes: the answer queue and policy, the box records, the windows.
// Window handles are distinct odd values that are never reused, so a stale
// handle never names a newer window.

#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "winuser.h"

namespace {

struct Window {
    PLAT_DIALOG_RECORD record;
    std::u16string title;
    std::map<int, std::u16string> items;  // control id -> text
};

std::mutex g_lock;
std::once_flag g_hookOnce;
std::deque<int> g_answers;
PLAT_MSGBOX_POLICY g_policy = PLAT_MSGBOX_FIRST_BUTTON;
int g_fixedAnswer = IDOK;
std::vector<PLAT_MESSAGE_BOX> g_boxes;
std::vector<Window> g_windows;          // in creation order
std::vector<DWORD> g_missingTemplates;
HWND g_active = nullptr;
uintptr_t g_nextWindow = 0x10001;

void reset_user() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_answers.clear();
    g_policy = PLAT_MSGBOX_FIRST_BUTTON;
    g_fixedAnswer = IDOK;
    g_boxes.clear();
    g_windows.clear();
    g_missingTemplates.clear();
    g_active = nullptr;
}

void hook() {
    std::call_once(g_hookOnce, [] { PlatRegisterResetHook(reset_user); });
}

// The first button of each box type, MB_OK .. MB_CANCELTRYCONTINUE.
const int kFirstButton[] = {IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY, IDCANCEL};

void copy_cut(WCHAR* dst, size_t cch, const WCHAR* src) {
    size_t n = 0;
    if (src != nullptr)
        while (n + 1 < cch && src[n] != 0) ++n;
    if (n > 0) std::memcpy(dst, src, n * sizeof(WCHAR));
    dst[n] = 0;
}

// The live window of a handle (g_lock held), or null.
Window* live_window(HWND h) {
    for (Window& w : g_windows)
        if (w.record.window == h && !w.record.destroyed) return &w;
    return nullptr;
}

UINT answer_text(const std::u16string& text, LPWSTR out, int cchMax) {
    if (out == nullptr || cchMax <= 0) return 0;
    size_t n = text.size() < static_cast<size_t>(cchMax) - 1 ? text.size() : static_cast<size_t>(cchMax) - 1;
    std::memcpy(out, text.data(), n * sizeof(WCHAR));
    out[n] = 0;
    return static_cast<UINT>(n);
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

// ---------------------------------------------------------------- message boxes

extern "C" int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    hook();
    const UINT kind = uType & MB_TYPEMASK;
    if (kind >= std::size(kFirstButton)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    PLAT_MESSAGE_BOX box{};
    box.owner = hWnd;
    copy_cut(box.text, std::size(box.text), lpText);
    copy_cut(box.caption, std::size(box.caption), lpCaption != nullptr ? lpCaption : u"Error");
    box.type = uType;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_answers.empty()) {
        box.answer = g_answers.front();
        g_answers.pop_front();
    } else {
        box.answer = g_policy == PLAT_MSGBOX_FIXED ? g_fixedAnswer : kFirstButton[kind];
    }
    g_boxes.push_back(box);
    return box.answer;
}

extern "C" HWND GetActiveWindow(void) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    return g_active;
}

// ---------------------------------------------------------------- dialogs and windows

extern "C" HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                                   LPARAM dwInitParam) {
    (void)lpDialogFunc;
    (void)dwInitParam;
    hook();
    if (lpTemplateName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DWORD templateId =
        IS_INTRESOURCE(lpTemplateName) ? static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(lpTemplateName)) : 0;
    std::lock_guard<std::mutex> guard(g_lock);
    for (DWORD missing : g_missingTemplates)
        if (templateId != 0 && missing == templateId) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
    Window w;
    w.record = PLAT_DIALOG_RECORD{};
    w.record.window = reinterpret_cast<HWND>(g_nextWindow);
    g_nextWindow += 2;
    w.record.owner = hWndParent;
    w.record.module = hInstance;
    w.record.templateId = templateId;
    g_windows.push_back(w);
    return w.record.window;
}

extern "C" BOOL DestroyWindow(HWND hWnd) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    Window* w = live_window(hWnd);
    if (w == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    w->record.destroyed = TRUE;
    w->items.clear();
    if (g_active == hWnd) g_active = nullptr;
    return TRUE;
}

extern "C" BOOL IsWindow(HWND hWnd) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    return live_window(hWnd) != nullptr ? TRUE : FALSE;
}

extern "C" BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    Window* w = live_window(hWnd);
    if (w == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    w->title = lpString != nullptr ? lpString : u"";
    return TRUE;
}

extern "C" int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    Window* w = live_window(hWnd);
    if (w == nullptr) {
        if (lpString != nullptr && nMaxCount > 0) lpString[0] = 0;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(answer_text(w->title, lpString, nMaxCount));
}

extern "C" BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    Window* w = live_window(hDlg);
    if (w == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    w->items[nIDDlgItem] = lpString != nullptr ? lpString : u"";
    return TRUE;
}

extern "C" UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    Window* w = live_window(hDlg);
    if (w == nullptr) {
        if (lpString != nullptr && cchMax > 0) lpString[0] = 0;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto it = w->items.find(nIDDlgItem);
    return answer_text(it != w->items.end() ? it->second : std::u16string(), lpString, cchMax);
}

// ---------------------------------------------------------------- test controls

extern "C" void PlatQueueMessageBoxAnswer(int answer) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    g_answers.push_back(answer);
}

extern "C" void PlatSetMessageBoxPolicy(PLAT_MSGBOX_POLICY policy, int fixedAnswer) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    g_policy = policy;
    g_fixedAnswer = fixedAnswer;
}

extern "C" DWORD PlatGetMessageBoxCount(void) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<DWORD>(g_boxes.size());
}

extern "C" BOOL PlatGetMessageBox(DWORD index, PLAT_MESSAGE_BOX* out) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    if (out == nullptr || index >= g_boxes.size()) return FALSE;
    *out = g_boxes[index];
    return TRUE;
}

extern "C" DWORD PlatGetDialogCount(void) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<DWORD>(g_windows.size());
}

extern "C" BOOL PlatGetDialogRecord(DWORD index, PLAT_DIALOG_RECORD* out) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    if (out == nullptr || index >= g_windows.size()) return FALSE;
    *out = g_windows[index].record;
    return TRUE;
}

extern "C" void PlatSetActiveWindow(HWND window) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    g_active = window;
}

extern "C" void PlatSetDialogTemplateMissing(DWORD templateId, BOOL missing) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto it = g_missingTemplates.begin(); it != g_missingTemplates.end(); ++it)
        if (*it == templateId) {
            if (!missing) g_missingTemplates.erase(it);
            return;
        }
    if (missing) g_missingTemplates.push_back(templateId);
}
